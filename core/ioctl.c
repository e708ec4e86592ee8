/* The request entry of the C API and device commands by index. */
#include <errno.h>

#include "request.h"
#include "zil_backend.h"
#include "zil_core.h"

/* Request number of the first device command. */
#define ZIL_COMMAND_FIRST 0x40ul

int zilIoctl(int fd, unsigned long request, void *arg)
{
	int ret;

	do {
		ret = orvane_ioctl(fd, request, arg);
	} while (ret == -1 && (errno == EINTR || errno == EAGAIN));
	return ret;
}

int zil_request(int fd, unsigned long request, void *arg)
{
	if (zilIoctl(fd, request, arg))
		return -errno;
	return 0;
}

int zil_status(int result)
{
	return result < 0 ? -errno : result;
}

/*
 * The number is ORed in unmasked: an index above 0xBF spills into the type
 * letter, as callers of this interface have always seen it.
 */
static int command(int fd, unsigned long dir, unsigned long index, void *data, unsigned long size)
{
	unsigned long request =
	        dir | (ZIL_IOCTL_TYPE << ZIL_IOC_TYPESHIFT) |
	        ((size << ZIL_IOC_SIZESHIFT) & (ZIL_IOC_SIZEMASK << ZIL_IOC_SIZESHIFT)) |
	        (ZIL_COMMAND_FIRST + index);

	return zil_request(fd, request, data);
}

int zilCommandNone(int fd, unsigned long index)
{
	return command(fd, ZIL_IOC_NONE, index, NULL, 0);
}

int zilCommandRead(int fd, unsigned long index, void *data, unsigned long size)
{
	return command(fd, ZIL_IOC_READ, index, data, size);
}

int zilCommandWrite(int fd, unsigned long index, void *data, unsigned long size)
{
	return command(fd, ZIL_IOC_WRITE, index, data, size);
}

int zilCommandWriteRead(int fd, unsigned long index, void *data, unsigned long size)
{
	return command(fd, ZIL_IOC_READWRITE, index, data, size);
}
