/* Dumb buffers: described by width, height, bits per pixel and flags only. */
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

// Sends each request through status_request, which takes the record by reference, so the device's
// answers are read from the same rec afterwards. Outputs are written only when the status is 0,
// and a caller may pass null for those it does not need.
extern "C" int zilModeCreateDumbBuffer(int fd, uint32_t width, uint32_t height, uint32_t bpp,
                                       uint32_t flags, uint32_t *handle, uint32_t *pitch,
                                       uint64_t *size)
{
	zil_mode_create_dumb rec{};
	rec.height = height;
	rec.width = width;
	rec.bpp = bpp;
	rec.flags = flags;
	int status = status_request(fd, ZIL_IOCTL_MODE_CREATE_DUMB, rec);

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

extern "C" int zilModeMapDumbBuffer(int fd, uint32_t handle, uint64_t *offset)
{
	// Zeroing the record also clears its pad field, which is not set by name.
	zil_mode_map_dumb rec{};
	rec.handle = handle;
	int status = status_request(fd, ZIL_IOCTL_MODE_MAP_DUMB, rec);

	if (status == 0 && offset)
		*offset = rec.offset;
	return status;
}

extern "C" int zilModeDestroyDumbBuffer(int fd, uint32_t handle)
{
	// The handle itself is the whole request argument here.
	return status_request(fd, ZIL_IOCTL_MODE_DESTROY_DUMB, handle);
}
