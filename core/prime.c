/* Buffer handles: closing them and sharing them through descriptors. */
#include "zil_core.h"

/* Closes buffer handles and converts them to and from descriptors, one zilIoctl request each,
   returning its result unchanged. The converted value is stored only when the request gives 0. */
int zilCloseBufferHandle(int fd, uint32_t handle)
{
	struct zil_gem_close args = {.handle = handle};

	return zilIoctl(fd, ZIL_IOCTL_GEM_CLOSE, &args);
}

int zilPrimeHandleToFD(int fd, uint32_t handle, uint32_t flags, int *prime_fd)
{
	/* fd is an output here; it starts as -1 so that it names no open descriptor until the device
	   fills it in. */
	struct zil_prime_handle args = {.handle = handle, .flags = flags, .fd = -1};
	int ret = zilIoctl(fd, ZIL_IOCTL_PRIME_HANDLE_TO_FD, &args);

	if (ret == 0)
		*prime_fd = args.fd;
	return ret;
}

int zilPrimeFDToHandle(int fd, int prime_fd, uint32_t *handle)
{
	struct zil_prime_handle args = {.fd = prime_fd};
	int ret = zilIoctl(fd, ZIL_IOCTL_PRIME_FD_TO_HANDLE, &args);

	if (ret == 0)
		*handle = args.handle;
	return ret;
}
