/* Dumb buffers: described by width, height, bits per pixel and flags only. */
#include "mode/mode_request.h"
#include "zil_mode.h"

/* Passes a record to the device and copies its answers out once the request has succeeded. The
   handle from creation is what mapping and destroying take, and null output pointers are skipped. */
int zilModeCreateDumbBuffer(int fd, uint32_t width, uint32_t height, uint32_t bpp, uint32_t flags,
                            uint32_t *handle, uint32_t *pitch, uint64_t *size)
{
	struct zil_mode_create_dumb rec = {
	        .height = height,
	        .width = width,
	        .bpp = bpp,
	        .flags = flags,
	};
	int status = zil_mode_request(fd, ZIL_IOCTL_MODE_CREATE_DUMB, &rec);

	if (status != 0)
		return status;
	if (handle)
		*handle = rec.handle;
	if (pitch)
		*pitch = rec.pitch;
	if (size)
		*size = rec.size;
	return 0;
}

int zilModeMapDumbBuffer(int fd, uint32_t handle, uint64_t *offset)
{
	struct zil_mode_map_dumb rec = {.handle = handle, .pad = 0};
	int status = zil_mode_request(fd, ZIL_IOCTL_MODE_MAP_DUMB, &rec);

	/* On failure the caller's offset keeps its old value. */
	if (status == 0 && offset)
		*offset = rec.offset;
	return status;
}

int zilModeDestroyDumbBuffer(int fd, uint32_t handle)
{
	/* This request takes the bare handle instead of a record, hence the address of the by-value
	   parameter. */
	return zil_mode_request(fd, ZIL_IOCTL_MODE_DESTROY_DUMB, &handle);
}
