/* The bus id of a device: query (two passes) and setting. */
#include <errno.h>
#include <limits.h>
#include <string.h>

#include "request.h"
#include "zil_core.h"

/* Reads a device's bus id into a zero-terminated block that the caller owns, and sends a caller's
   string the other way. */
char *zilGetBusid(int fd)
{
	struct zil_unique u = {0};
	uint64_t first_len;

	if (zilIoctl(fd, ZIL_IOCTL_GET_UNIQUE, &u))
		return NULL;
	first_len = u.unique_len;
	/* Keeps first_len + 1 within int, the type zilMalloc takes. */
	if (first_len >= INT_MAX)
		return NULL;
	u.unique = zilMalloc((int)first_len + 1);
	if (!u.unique)
		return NULL;
	/* An id that grew between the passes is refused; a 12-byte id has its terminator at index 12
	   of 13. */
	if (zilIoctl(fd, ZIL_IOCTL_GET_UNIQUE, &u) || u.unique_len > first_len) {
		zilFree(u.unique);
		return NULL;
	}
	u.unique[u.unique_len] = '\0';
	return u.unique;
}

void zilFreeBusid(const char *busid)
{
	zilFree((void *)busid);
}

int zilSetBusid(int fd, const char *busid)
{
	struct zil_unique u = {.unique_len = strlen(busid), .unique = (char *)busid};

	return zil_request(fd, ZIL_IOCTL_SET_UNIQUE, &u);
}
