/*
 * Duplicates reply arrays into result blocks. A set of copies is all or nothing, since one failed
 * copy makes the second pass free the others.
 */
#include "mode/mode_copy.h"

#include <errno.h>
#include <string.h>

#include "mode/mode_request.h"
#include "zil_core.h"

void *zil_mode_copy_array(const void *src, uint32_t count, size_t elem_size)
{
	if (!src || count == 0)
		return NULL;
	void *copy = zil_mode_alloc_array(count, elem_size);
	if (copy)
		memcpy(copy, src, (size_t)count * elem_size);
	return copy;
}

int zil_mode_copy_all(const struct zil_mode_copy *copies, size_t n, void **out)
{
	int complete = 1;
	int error = 0;

	for (size_t i = 0; i < n; i++) {
		out[i] = zil_mode_copy_array(copies[i].src, copies[i].count, copies[i].elem_size);
		/* Only the first failure's errno is kept, because later copies and zilFree may change it. */
		if (copies[i].count != 0 && !out[i] && complete) {
			complete = 0;
			error = errno;
		}
	}
	if (complete)
		return 0;
	for (size_t i = 0; i < n; i++) {
		zilFree(out[i]);
		out[i] = NULL;
	}
	errno = error;
	return -1;
}
