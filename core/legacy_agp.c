/* Legacy AGP memory: acquisition, mode, allocation, binding and the
 * information queries. */
#include <errno.h>

#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Wraps each AGP operation in a single request on fd, with the arguments packed into a zeroed
   structure and the result of zil_request passed back. Memory is identified by the handle that
   zilAgpAlloc yields, which the bind, unbind and free calls take. The query functions each issue a
   fresh information request and pick one member, so two queries may reflect different moments. */
int zilAgpAcquire(int fd)
{
	return zil_request(fd, ZIL_IOCTL_AGP_ACQUIRE, NULL);
}

int zilAgpRelease(int fd)
{
	return zil_request(fd, ZIL_IOCTL_AGP_RELEASE, NULL);
}

int zilAgpEnable(int fd, uint64_t mode)
{
	struct zil_agp_mode m = {.mode = mode};

	return zil_request(fd, ZIL_IOCTL_AGP_ENABLE, &m);
}

/* The handle is cleared before the request, so it reads 0 after a failure. handle must not be
   null, but address may be when the physical address is not wanted. */
int zilAgpAlloc(int fd, uint64_t size, uint64_t type, uint64_t *address, uint64_t *handle)
{
	struct zil_agp_buffer buffer = {.size = size, .type = type};
	int ret;

	*handle = 0;
	ret = zil_request(fd, ZIL_IOCTL_AGP_ALLOC, &buffer);
	if (ret)
		return ret;
	if (address)
		*address = buffer.physical;
	*handle = buffer.handle;
	return 0;
}

int zilAgpFree(int fd, uint64_t handle)
{
	struct zil_agp_buffer buffer = {.handle = handle};

	return zil_request(fd, ZIL_IOCTL_AGP_FREE, &buffer);
}

int zilAgpBind(int fd, uint64_t handle, uint64_t offset)
{
	struct zil_agp_binding binding = {.handle = handle, .offset = offset};

	return zil_request(fd, ZIL_IOCTL_AGP_BIND, &binding);
}

int zilAgpUnbind(int fd, uint64_t handle)
{
	struct zil_agp_binding binding = {.handle = handle, .offset = 0};

	return zil_request(fd, ZIL_IOCTL_AGP_UNBIND, &binding);
}

/* One AGP_INFO request: 0 or the negated errno. */
static int agp_info(int fd, struct zil_agp_info *info)
{
	*info = (struct zil_agp_info){0};
	return zil_request(fd, ZIL_IOCTL_AGP_INFO, info);
}

/* A negative result is the error, not a version. */
int zilAgpVersionMajor(int fd)
{
	struct zil_agp_info info;
	int ret = agp_info(fd, &info);

	return ret ? ret : info.version_major;
}

int zilAgpVersionMinor(int fd)
{
	struct zil_agp_info info;
	int ret = agp_info(fd, &info);

	return ret ? ret : info.version_minor;
}

/* Returns 0 on failure, which looks the same as a reported value of 0; this also holds for the
   queries below. */
uint64_t zilAgpGetMode(int fd)
{
	struct zil_agp_info info;

	return agp_info(fd, &info) ? 0 : info.mode;
}

uint64_t zilAgpBase(int fd)
{
	struct zil_agp_info info;

	return agp_info(fd, &info) ? 0 : info.aperture_base;
}

uint64_t zilAgpSize(int fd)
{
	struct zil_agp_info info;

	return agp_info(fd, &info) ? 0 : info.aperture_size;
}

uint64_t zilAgpMemoryUsed(int fd)
{
	struct zil_agp_info info;

	return agp_info(fd, &info) ? 0 : info.memory_used;
}

uint64_t zilAgpMemoryAvail(int fd)
{
	struct zil_agp_info info;

	return agp_info(fd, &info) ? 0 : info.memory_allowed;
}

uint32_t zilAgpVendorId(int fd)
{
	struct zil_agp_info info;

	return agp_info(fd, &info) ? 0 : info.vendor_id;
}

uint32_t zilAgpDeviceId(int fd)
{
	struct zil_agp_info info;

	return agp_info(fd, &info) ? 0 : info.device_id;
}
