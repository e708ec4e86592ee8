/* Legacy kernel contexts, the reserved context list and the contexts'
 * private mappings. */
#include <limits.h>

#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Flag bits of a context (preserved, 2D only). */
#define CONTEXT_FLAGS 0x3u

/* Manages kernel contexts by handle, each call filling a zeroed structure and sending it with
   zil_request. Outputs are written only after the request succeeds. The reserved list takes two
   requests, one for the count and one for the entries. */
int zilCreateContext(int fd, uint32_t *handle)
{
	struct zil_ctx ctx = {0};
	int ret = zil_request(fd, ZIL_IOCTL_ADD_CTX, &ctx);

	if (ret == 0)
		*handle = ctx.handle;
	return ret;
}

int zilSwitchToContext(int fd, uint32_t context)
{
	struct zil_ctx ctx = {.handle = context};

	return zil_request(fd, ZIL_IOCTL_SWITCH_CTX, &ctx);
}

int zilSetContextFlags(int fd, uint32_t context, uint32_t flags)
{
	/* Bits outside the two known flags are dropped silently, so 0x7 is sent as 0x3. */
	struct zil_ctx ctx = {.handle = context, .flags = flags & CONTEXT_FLAGS};

	return zil_request(fd, ZIL_IOCTL_MOD_CTX, &ctx);
}

int zilGetContextFlags(int fd, uint32_t context, uint32_t *flags)
{
	struct zil_ctx ctx = {.handle = context};
	int ret = zil_request(fd, ZIL_IOCTL_GET_CTX, &ctx);

	if (ret == 0)
		*flags = ctx.flags & CONTEXT_FLAGS;
	return ret;
}

int zilDestroyContext(int fd, uint32_t handle)
{
	struct zil_ctx ctx = {.handle = handle};

	return zil_request(fd, ZIL_IOCTL_RM_CTX, &ctx);
}

/* The caller releases the result with zilFreeReservedContextList. On failure null is returned and
   *count is left as it was. */
uint32_t *zilGetReservedContextList(int fd, int *count)
{
	struct zil_ctx_res res = {0};
	struct zil_ctx *list;
	uint32_t *result;
	int32_t n;

	/* The first request carries no list and just learns the count. The upper bound keeps the byte
	   size computed below within int. */
	if (zilIoctl(fd, ZIL_IOCTL_RES_CTX, &res) || res.count <= 0 ||
	    res.count > INT_MAX / (int)sizeof(*list))
		return NULL;
	n = res.count;
	list = zilMalloc(n * (int)sizeof(*list));
	result = list ? zilMalloc(n * (int)sizeof(*result)) : NULL;
	if (!result)
		goto fail;
	res.contexts = list;
	/* res.count still holds the first reply, telling the request how many entries the list has
	   room for. */
	if (zilIoctl(fd, ZIL_IOCTL_RES_CTX, &res))
		goto fail;
	/* The list holds the first count; a second reply may only shrink it. */
	if (res.count < n)
		n = res.count < 0 ? 0 : res.count;
	for (int32_t i = 0; i < n; i++)
		result[i] = list[i].handle;
	zilFree(list);
	*count = n;
	return result;
fail:
	zilFree(result);
	zilFree(list);
	return NULL;
}

void zilFreeReservedContextList(uint32_t *list)
{
	zilFree(list);
}

int zilAddContextPrivateMapping(int fd, uint32_t ctx_id, void *handle)
{
	struct zil_ctx_priv_map map = {.ctx_id = ctx_id, .handle = handle};

	return zil_request(fd, ZIL_IOCTL_SET_SAREA_CTX, &map);
}

int zilGetContextPrivateMapping(int fd, uint32_t ctx_id, void **handle)
{
	struct zil_ctx_priv_map map = {.ctx_id = ctx_id};
	int ret = zil_request(fd, ZIL_IOCTL_GET_SAREA_CTX, &map);

	/* A null handle is accepted and turns the call into a mere check that the request succeeds. */
	if (ret == 0 && handle)
		*handle = map.handle;
	return ret;
}
