/* Legacy drawables. */
#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Adds, removes and updates drawables by filling one record per call and passing it to
   zil_request, whose 0 or negated errno is returned unchanged. The handle stored here on success
   is what the other two calls take; on failure *handle keeps its old value. */
int zilCreateDrawable(int fd, uint32_t *handle)
{
	struct zil_draw draw = {0};
	int ret = zil_request(fd, ZIL_IOCTL_ADD_DRAW, &draw);

	if (ret == 0)
		*handle = draw.handle;
	return ret;
}

int zilDestroyDrawable(int fd, uint32_t handle)
{
	struct zil_draw draw = {.handle = handle};

	return zil_request(fd, ZIL_IOCTL_RM_DRAW, &draw);
}

int zilUpdateDrawableInfo(int fd, uint32_t handle, uint32_t type, uint32_t num, void *data)
{
	/* The record carries the pointer as a 64-bit integer, so data must stay valid until the
	   request returns. */
	struct zil_update_draw update = {
	        .handle = handle,
	        .type = type,
	        .num = num,
	        .data = (uint64_t)(uintptr_t)data,
	};

	return zil_request(fd, ZIL_IOCTL_UPDATE_DRAW, &update);
}
