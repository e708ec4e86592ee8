/* The legacy hardware lock. */
#include <errno.h>

#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Flag bits that a lock request carries. */
#define LOCK_FLAGS 0x3Fu

/*
 * zilIoctl repeats the request while it fails with EINTR or EAGAIN, so a
 * failure that reaches here is final.
 */
int zilGetLock(int fd, uint32_t context, uint32_t flags)
{
	struct zil_lock lock = {.context = context, .flags = flags & LOCK_FLAGS};

	return zil_request(fd, ZIL_IOCTL_LOCK, &lock);
}

int zilUnlock(int fd, uint32_t context)
{
	struct zil_lock lock = {.context = context, .flags = 0};

	return zilIoctl(fd, ZIL_IOCTL_UNLOCK, &lock);
}

int zilFinish(int fd, uint32_t context, uint32_t flags)
{
	struct zil_lock lock = {.context = context, .flags = flags & LOCK_FLAGS};

	return zil_request(fd, ZIL_IOCTL_FINISH, &lock);
}
