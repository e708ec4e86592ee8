/* Frame buffers: adding (with or without modifiers), reading, removing,
 * closing and flushing dirty regions. */
#include <string.h>

#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

/* Translates frame buffer calls into device requests. Adding returns a status and hands out the
   new id on success, and that id is what reading, removing, closing and flushing take. The two
   getters issue the request first and allocate the client's struct only when it succeeds, so a
   failed request leaves nothing to free. Each struct goes back through the free function of its
   own type. */
int zilModeAddFB(int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bpp,
                 uint32_t pitch, uint32_t bo_handle, uint32_t *buf_id)
{
	struct zil_mode_fb_cmd rec = {
	        .width = width,
	        .height = height,
	        .pitch = pitch,
	        .bpp = bpp,
	        .depth = depth,
	        .handle = bo_handle,
	};
	int status = zil_mode_request(fd, ZIL_IOCTL_MODE_ADDFB, &rec);

	if (status == 0 && buf_id)
		*buf_id = rec.fb_id;
	return status;
}

/* The flags go to the device unchanged: passing modifiers does not set a flag for them, so the
   caller has to do so. */
int zilModeAddFB2WithModifiers(int fd, uint32_t width, uint32_t height, uint32_t pixel_format,
                               const uint32_t bo_handles[4], const uint32_t pitches[4],
                               const uint32_t offsets[4], const uint64_t modifier[4],
                               uint32_t *buf_id, uint32_t flags)
{
	struct zil_mode_fb_cmd2 rec = {
	        .width = width,
	        .height = height,
	        .pixel_format = pixel_format,
	        .flags = flags,
	};

	/* Each array may be null, which leaves its field zeroed. One that is given is copied in full,
	   so it needs all four entries even for a format with a single plane. The size is taken from
	   the record's field because sizeof on an array parameter would give the size of a pointer. */
	if (bo_handles)
		memcpy(rec.handles, bo_handles, sizeof rec.handles);
	if (pitches)
		memcpy(rec.pitches, pitches, sizeof rec.pitches);
	if (offsets)
		memcpy(rec.offsets, offsets, sizeof rec.offsets);
	if (modifier)
		memcpy(rec.modifier, modifier, sizeof rec.modifier);

	int status = zil_mode_request(fd, ZIL_IOCTL_MODE_ADDFB2, &rec);
	if (status == 0 && buf_id)
		*buf_id = rec.fb_id;
	return status;
}

int zilModeAddFB2(int fd, uint32_t width, uint32_t height, uint32_t pixel_format,
                  const uint32_t bo_handles[4], const uint32_t pitches[4],
                  const uint32_t offsets[4], uint32_t *buf_id, uint32_t flags)
{
	/* The null modifier leaves the record's modifiers at zero. */
	return zilModeAddFB2WithModifiers(fd, width, height, pixel_format, bo_handles, pitches,
	                                  offsets, NULL, buf_id, flags);
}

int zilModeRmFB(int fd, uint32_t fb_id)
{
	/* The bare id is the request argument, whereas CLOSEFB below takes a record. */
	return zil_mode_request(fd, ZIL_IOCTL_MODE_RMFB, &fb_id);
}

int zilModeCloseFB(int fd, uint32_t fb_id)
{
	struct zil_mode_closefb rec = {.fb_id = fb_id, .pad = 0};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_CLOSEFB, &rec);
}

zilModeFB *zilModeGetFB(int fd, uint32_t fb_id)
{
	struct zil_mode_fb_cmd rec = {.fb_id = fb_id};

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETFB, &rec) != 0)
		return NULL;

	zilModeFB *fb = zilMalloc(sizeof *fb);
	if (!fb)
		return NULL;
	fb->fb_id = rec.fb_id;
	fb->width = rec.width;
	fb->height = rec.height;
	fb->pitch = rec.pitch;
	fb->bpp = rec.bpp;
	fb->depth = rec.depth;
	fb->handle = rec.handle;
	return fb;
}

zilModeFB2 *zilModeGetFB2(int fd, uint32_t fb_id)
{
	struct zil_mode_fb_cmd2 rec = {.fb_id = fb_id};

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETFB2, &rec) != 0)
		return NULL;

	zilModeFB2 *fb = zilMalloc(sizeof *fb);
	if (!fb)
		return NULL;
	/* The id comes from the argument and not from the reply, unlike in zilModeGetFB. */
	fb->fb_id = fb_id;
	fb->width = rec.width;
	fb->height = rec.height;
	fb->pixel_format = rec.pixel_format;
	/* The client's struct has a single modifier, so only the first entry of the record's array is
	   passed on. */
	fb->modifier = rec.modifier[0];
	fb->flags = rec.flags;
	memcpy(fb->handles, rec.handles, sizeof fb->handles);
	memcpy(fb->pitches, rec.pitches, sizeof fb->pitches);
	memcpy(fb->offsets, rec.offsets, sizeof fb->offsets);
	return fb;
}

void zilModeFreeFB(zilModeFB *fb)
{
	zilFree(fb);
}

void zilModeFreeFB2(zilModeFB2 *fb)
{
	zilFree(fb);
}

/* The record holds the address of clips and not the rectangles, so the array must stay valid
   during the call and hold at least num_clips entries. */
int zilModeDirtyFB(int fd, uint32_t fb_id, zilModeClip *clips, uint32_t num_clips)
{
	struct zil_mode_fb_dirty rec = {
	        .fb_id = fb_id,
	        .num_clips = num_clips,
	        .clips_ptr = zil_mode_address(clips),
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_DIRTYFB, &rec);
}
