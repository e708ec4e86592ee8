/*
 * Turns zilIoctl results into statuses and limits array sizes before they reach zilMalloc, which
 * is given an int.
 */
#include "mode/mode_request.h"

#include <errno.h>
#include <limits.h>

#include "zil_core.h"

int zil_mode_status(int result)
{
	/* errno must still be that of the failed request, so nothing may run in between. */
	return result < 0 ? -errno : result;
}

int zil_mode_request(int fd, unsigned long request, void *record)
{
	return zil_mode_status(zilIoctl(fd, request, record));
}

uint64_t zil_mode_address(const void *array)
{
	return (uint64_t)(uintptr_t)array;
}

void *zil_mode_alloc_bytes(size_t bytes)
{
	if (bytes == 0)
		return NULL;
	if (bytes > (size_t)INT_MAX) {
		errno = ENOMEM;
		return NULL;
	}
	void *block = zilMalloc((int)bytes);
	if (!block)
		errno = ENOMEM;
	return block;
}

void *zil_mode_alloc_array(uint32_t count, size_t elem_size)
{
	if (count == 0 || elem_size == 0)
		return NULL;
	/* Dividing avoids an overflowing product: 8-byte elements pass up to a count of 268435455. */
	if ((size_t)count > (size_t)INT_MAX / elem_size) {
		errno = ENOMEM;
		return NULL;
	}
	return zil_mode_alloc_bytes((size_t)count * elem_size);
}
