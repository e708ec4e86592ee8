/* Legacy shared memory maps: adding, removing, querying and mapping them. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <sys/mman.h>

#include "request.h"
#include "orvane/libc.h"
#include "zil_backend.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* page size - 1, computed on the first zilMap */
static uint32_t page_mask;

/* On success the new map's handle is stored, unless the caller passes null because it does not
   need it. The handle is what zilRmMap takes to remove the map. */
int zilAddMap(int fd, uint64_t offset, uint32_t size, uint32_t type, uint32_t flags,
              uint64_t *handle)
{
	struct zil_map map = {.offset = offset, .size = size, .type = type, .flags = flags};
	int ret = zil_request(fd, ZIL_IOCTL_ADD_MAP, &map);

	if (ret == 0 && handle)
		*handle = map.handle;
	return ret;
}

int zilRmMap(int fd, uint64_t handle)
{
	struct zil_map map = {.handle = handle};

	return zil_request(fd, ZIL_IOCTL_RM_MAP, &map);
}

/* The outputs are written together and only on success. None of them may be null, unlike the
   handle of zilAddMap. */
int zilGetMap(int fd, int32_t idx, uint64_t *offset, uint32_t *size, uint32_t *type,
              uint32_t *flags, uint64_t *handle, int32_t *mtrr)
{
	/* The request reads the index from the offset field, and the reply overwrites that field with
	   the map's real offset. */
	struct zil_map map = {.offset = (uint64_t)(int64_t)idx};
	int ret = zil_request(fd, ZIL_IOCTL_GET_MAP, &map);

	if (ret)
		return ret;
	*offset = map.offset;
	*size = (uint32_t)map.size;
	*type = map.type;
	*flags = map.flags;
	*handle = map.handle;
	*mtrr = map.mtrr;
	return 0;
}

int zilMap(int fd, uint64_t handle, uint32_t size, void **address)
{
	if (fd < 0)
		return -EINVAL;
	if (!page_mask)
		page_mask = (uint32_t)orvane_libc_getpagesize() - 1;
	/* Rounds up to whole pages: with 4096-byte pages the mask is 4095, so 5000 becomes 8192 and
	   4096 stays as it is. */
	size = (size + page_mask) & ~page_mask;

	*address = zil_mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)handle);
	/* On failure *address is left holding MAP_FAILED, not null, so callers have to test the return
	   value. */
	if (*address == MAP_FAILED)
		return -errno;
	return 0;
}

int zilUnmap(void *address, uint32_t size)
{
	return zil_munmap(address, size);
}
