/* Legacy DMA buffer pools: adding, marking, freeing, listing and mapping. */
#include <errno.h>
#include <limits.h>
#include <math.h>

#include "request.h"
#include "zil_backend.h"
#include "zil_core.h"
#include "zil_legacy.h"

int zilAddBufs(int fd, int32_t count, int32_t size, uint32_t flags, int32_t agp_offset)
{
	struct zil_buf_desc desc = {
	        .count = count,
	        .size = size,
	        .flags = flags,
	        .agp_start = (uint64_t)(int64_t)agp_offset,
	};
	int ret = zil_request(fd, ZIL_IOCTL_ADD_BUFS, &desc);

	return ret ? ret : desc.count;
}

int zilFreeBufs(int fd, int32_t count, int32_t *list)
{
	struct zil_buf_free request = {.count = count, .list = list};

	return zil_request(fd, ZIL_IOCTL_FREE_BUFS, &request);
}

/* A list of count entries of size bytes, or null for counts out of range. */
static void *alloc_list(int32_t count, int size)
{
	if (count <= 0 || count > INT_MAX / size)
		return NULL;
	return zilMalloc(count * size);
}

/* The second pass may report fewer entries than the list holds, never more. */
static int32_t listed(int32_t first, int32_t second)
{
	return second < first ? (second < 0 ? 0 : second) : first;
}

/*
 * Two-pass INFO_BUFS: on success info->list holds info->count pools, to be
 * released with zilFree. Returns 0, -EINVAL for no pools or a failed first
 * pass, -ENOMEM, or the negated errno of the second pass.
 */
static int query_pools(int fd, struct zil_buf_info *info)
{
	int32_t count;
	int ret;

	*info = (struct zil_buf_info){0};
	if (zilIoctl(fd, ZIL_IOCTL_INFO_BUFS, info) || info->count <= 0)
		return -EINVAL;
	count = info->count;
	info->list = alloc_list(count, sizeof(*info->list));
	if (!info->list)
		return -ENOMEM;
	ret = zil_request(fd, ZIL_IOCTL_INFO_BUFS, info);
	if (ret) {
		zilFree(info->list);
		info->list = NULL;
		return ret;
	}
	info->count = listed(count, info->count);
	return 0;
}

/* factor x count in double precision, truncated toward zero to s32. */
static int32_t mark(double factor, int32_t count)
{
	double value = factor * count;

	if (isnan(value))
		return 0;
	if (value >= (double)INT32_MAX)
		return INT32_MAX;
	if (value <= (double)INT32_MIN)
		return INT32_MIN;
	return (int32_t)value;
}

int zilMarkBufs(int fd, double low, double high)
{
	struct zil_buf_info info;
	int ret = query_pools(fd, &info);

	if (ret)
		return ret;
	for (int32_t i = 0; i < info.count; i++) {
		struct zil_buf_desc *pool = &info.list[i];

		pool->low_mark = mark(low, pool->count);
		pool->high_mark = mark(high, pool->count);
		ret = zil_request(fd, ZIL_IOCTL_MARK_BUFS, pool);
		if (ret)
			break;
	}
	zilFree(info.list);
	return ret;
}

zilBufInfoPtr zilGetBufInfo(int fd)
{
	struct zil_buf_info info;
	zilBufInfoPtr result;

	if (query_pools(fd, &info))
		return NULL;
	result = zilMalloc(sizeof(*result));
	if (result)
		result->list = alloc_list(info.count, sizeof(*result->list));
	if (!result || !result->list) {
		zilFree(result);
		zilFree(info.list);
		return NULL;
	}
	for (int32_t i = 0; i < info.count; i++) {
		result->list[i].count = info.list[i].count;
		result->list[i].size = info.list[i].size;
		result->list[i].low_mark = info.list[i].low_mark;
		result->list[i].high_mark = info.list[i].high_mark;
	}
	result->count = info.count;
	zilFree(info.list);
	return result;
}

zilBufMapPtr zilMapBufs(int fd)
{
	struct zil_buf_map map = {0};
	zilBufMapPtr result;
	int32_t count;

	if (zilIoctl(fd, ZIL_IOCTL_MAP_BUFS, &map) || map.count <= 0)
		return NULL;
	count = map.count;
	map.list = alloc_list(count, sizeof(*map.list));
	if (!map.list)
		return NULL;
	if (zilIoctl(fd, ZIL_IOCTL_MAP_BUFS, &map)) {
		zilFree(map.list);
		return NULL;
	}
	count = listed(count, map.count);

	result = zilMalloc(sizeof(*result));
	if (result)
		result->list = alloc_list(count, sizeof(*result->list));
	if (!result || !result->list) {
		zilFree(result);
		zilFree(map.list);
		return NULL;
	}
	for (int32_t i = 0; i < count; i++) {
		result->list[i].idx = map.list[i].idx;
		result->list[i].total = map.list[i].total;
		result->list[i].used = 0;
		result->list[i].address = map.list[i].address;
	}
	result->count = count;
	zilFree(map.list);
	return result;
}

int zilUnmapBufs(zilBufMapPtr bufs)
{
	if (!bufs)
		return 0;
	for (int32_t i = 0; i < bufs->count; i++)
		zil_munmap(bufs->list[i].address, (size_t)bufs->list[i].total);
	zilFree(bufs->list);
	zilFree(bufs);
	return 0;
}
