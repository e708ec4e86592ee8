/* Legacy scatter-gather memory. */
#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Allocates and frees scatter-gather memory by handle. The handle is cleared before the request,
   so a failed allocation leaves 0 there and not an old value. */
int zilScatterGatherAlloc(int fd, uint64_t size, uint64_t *handle)
{
	struct zil_scatter_gather sg = {.size = size};
	int ret;

	*handle = 0;
	ret = zil_request(fd, ZIL_IOCTL_SG_ALLOC, &sg);
	if (ret == 0)
		*handle = sg.handle;
	return ret;
}

int zilScatterGatherFree(int fd, uint64_t handle)
{
	struct zil_scatter_gather sg = {.handle = handle};

	return zil_request(fd, ZIL_IOCTL_SG_FREE, &sg);
}
