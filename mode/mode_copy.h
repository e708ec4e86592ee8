/*
 * Result arrays. The copy rule: a result array is a zilMalloc copy of a
 * reply array holding exactly the reply's element count, and a null pointer
 * when the count is 0, the reply array is absent or the allocation fails.
 * The completeness check: a getter whose copies are not all there releases
 * every copy and reports failure.
 */
#ifndef ZIL_MODE_COPY_H
#define ZIL_MODE_COPY_H

#include <stddef.h>
#include <stdint.h>

/* One array of a reply to copy. */
struct zil_mode_copy {
	const void *src;
	uint32_t count;
	size_t elem_size;
};

/* The copy rule for one array. */
void *zil_mode_copy_array(const void *src, uint32_t count, size_t elem_size);

/* Copies n arrays into out[0..n-1] and applies the completeness check: 0 when
 * every array with a non-zero count was copied, else -1 with every copy
 * released, out[] all null and errno as the failed allocation left it. */
int zil_mode_copy_all(const struct zil_mode_copy *copies, size_t n, void **out);

#endif
