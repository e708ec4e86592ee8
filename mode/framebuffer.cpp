/* Frame buffers: adding (with or without modifiers), reading, removing,
 * closing and flushing dirty regions. */
#include <cstring>

#include "block.h"
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

// Adds, reads, removes, closes and flushes frame buffers by filling a zeroed record and passing it
// on. Calls that answer with a status use status_request and read the new id back from the same
// record, while the two getters use reply_record with a lambda that copies the reply into the
// client's struct. zilModeAddFB2 is the modifier variant with no modifiers. The caller owns the
// structs that the getters return and releases each with the free function for its type.
extern "C" int zilModeAddFB(int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bpp,
                            uint32_t pitch, uint32_t bo_handle, uint32_t *buf_id)
{
	zil_mode_fb_cmd rec{};
	rec.width = width;
	rec.height = height;
	rec.pitch = pitch;
	rec.bpp = bpp;
	rec.depth = depth;
	rec.handle = bo_handle;
	int status = status_request(fd, ZIL_IOCTL_MODE_ADDFB, rec);

	if (status == 0 && buf_id)
		*buf_id = rec.fb_id;
	return status;
}

// Requests a buffer of up to four planes, each described by the same index in the four arrays. The
// flags are forwarded as given, so a caller that passes modifiers must also set whatever flag
// announces them.
extern "C" int zilModeAddFB2WithModifiers(int fd, uint32_t width, uint32_t height,
                                          uint32_t pixel_format, const uint32_t bo_handles[4],
                                          const uint32_t pitches[4], const uint32_t offsets[4],
                                          const uint64_t modifier[4], uint32_t *buf_id,
                                          uint32_t flags)
{
	zil_mode_fb_cmd2 rec{};
	rec.width = width;
	rec.height = height;
	rec.pixel_format = pixel_format;
	rec.flags = flags;
	// A null array leaves its field at the zero set by rec{}. The copy length comes from the
	// field, since an array parameter is really a pointer and its sizeof would be too small. An
	// array that is given must therefore hold four entries, with the unused ones filled in by the
	// caller.
	if (bo_handles)
		std::memcpy(rec.handles, bo_handles, sizeof rec.handles);
	if (pitches)
		std::memcpy(rec.pitches, pitches, sizeof rec.pitches);
	if (offsets)
		std::memcpy(rec.offsets, offsets, sizeof rec.offsets);
	if (modifier)
		std::memcpy(rec.modifier, modifier, sizeof rec.modifier);

	int status = status_request(fd, ZIL_IOCTL_MODE_ADDFB2, rec);
	// The id is stored only on success, so after a failure buf_id still holds what the caller put
	// there.
	if (status == 0 && buf_id)
		*buf_id = rec.fb_id;
	return status;
}

extern "C" int zilModeAddFB2(int fd, uint32_t width, uint32_t height, uint32_t pixel_format,
                             const uint32_t bo_handles[4], const uint32_t pitches[4],
                             const uint32_t offsets[4], uint32_t *buf_id, uint32_t flags)
{
	return zilModeAddFB2WithModifiers(fd, width, height, pixel_format, bo_handles, pitches,
	                                  offsets, nullptr, buf_id, flags);
}

extern "C" int zilModeRmFB(int fd, uint32_t fb_id)
{
	// RMFB takes the id alone, with no record around it.
	return status_request(fd, ZIL_IOCTL_MODE_RMFB, fb_id);
}

extern "C" int zilModeCloseFB(int fd, uint32_t fb_id)
{
	// Zero initialisation also clears the record's pad field.
	zil_mode_closefb rec{};
	rec.fb_id = fb_id;
	return status_request(fd, ZIL_IOCTL_MODE_CLOSEFB, rec);
}

// For buffers described by depth and bits per pixel; zilModeGetFB2 reports a pixel format and
// several planes instead.
extern "C" zilModeFB *zilModeGetFB(int fd, uint32_t fb_id)
{
	zil_mode_fb_cmd rec{};
	rec.fb_id = fb_id;
	return reply_record<zilModeFB>(fd, ZIL_IOCTL_MODE_GETFB, rec,
	                               [](zilModeFB &fb, zil_mode_fb_cmd const &reply) {
		                               fb.fb_id = reply.fb_id;
		                               fb.width = reply.width;
		                               fb.height = reply.height;
		                               fb.pitch = reply.pitch;
		                               fb.bpp = reply.bpp;
		                               fb.depth = reply.depth;
		                               fb.handle = reply.handle;
	                               });
}

extern "C" zilModeFB2 *zilModeGetFB2(int fd, uint32_t fb_id)
{
	zil_mode_fb_cmd2 rec{};
	rec.fb_id = fb_id;
	return reply_record<zilModeFB2>(
	        fd, ZIL_IOCTL_MODE_GETFB2, rec,
	        [fb_id](zilModeFB2 &fb, zil_mode_fb_cmd2 const &reply) {
		        // Captured from the argument, so the struct names the buffer that was asked for
		        // without relying on the reply's id.
		        fb.fb_id = fb_id;
		        fb.width = reply.width;
		        fb.height = reply.height;
		        fb.pixel_format = reply.pixel_format;
		        // Only the first plane's modifier fits the client's struct; the other entries of
		        // the reply are dropped.
		        fb.modifier = reply.modifier[0];
		        fb.flags = reply.flags;
		        std::memcpy(fb.handles, reply.handles, sizeof fb.handles);
		        std::memcpy(fb.pitches, reply.pitches, sizeof fb.pitches);
		        std::memcpy(fb.offsets, reply.offsets, sizeof fb.offsets);
	        });
}

extern "C" void zilModeFreeFB(zilModeFB *fb)
{
	zilFree(fb);
}

extern "C" void zilModeFreeFB2(zilModeFB2 *fb)
{
	zilFree(fb);
}

extern "C" int zilModeDirtyFB(int fd, uint32_t fb_id, zilModeClip *clips, uint32_t num_clips)
{
	zil_mode_fb_dirty rec{};
	rec.fb_id = fb_id;
	rec.num_clips = num_clips;
	// Only the address is stored, so the device reads the caller's own array, which must hold
	// num_clips entries until the request returns.
	rec.clips_ptr = address(clips);
	return status_request(fd, ZIL_IOCTL_MODE_DIRTYFB, rec);
}
