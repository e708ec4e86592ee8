/* Authentication magic and master state. */
#include <errno.h>

#include "request.h"
#include "zil_core.h"

/* Forwards authentication and master requests to the device, keeping nothing between calls; the
   master test is itself an authentication call. */
int zilGetMagic(int fd, uint32_t *magic)
{
	struct zil_auth auth = {.magic = 0};

	*magic = 0;
	if (zilIoctl(fd, ZIL_IOCTL_GET_MAGIC, &auth))
		return -errno;
	*magic = auth.magic;
	return 0;
}

int zilAuthMagic(int fd, uint32_t magic)
{
	struct zil_auth auth = {.magic = magic};

	return zil_request(fd, ZIL_IOCTL_AUTH_MAGIC, &auth);
}

int zilSetMaster(int fd)
{
	return zilIoctl(fd, ZIL_IOCTL_SET_MASTER, NULL);
}

int zilDropMaster(int fd)
{
	return zilIoctl(fd, ZIL_IOCTL_DROP_MASTER, NULL);
}

int zilIsMaster(int fd)
{
	/* Magic 0 serves as a probe: -EACCES alone means not master, so another error still gives 1. */
	return zilAuthMagic(fd, 0) != -EACCES;
}
