/* zilMalloc and zilFree: zero-filled blocks for every result of the C API. */
#include <errno.h>
#include <stdlib.h>

#include "core/alloc.h"
#include "zil_core.h"

static unsigned long alloc_calls;
static unsigned long alloc_fail_at; /* call number that fails, 0: none */

void zil_alloc_fail_nth(unsigned long n)
{
	alloc_fail_at = n ? alloc_calls + n : 0;
}

unsigned long zil_alloc_count(void)
{
	return alloc_calls;
}

void *zilMalloc(int size)
{
	alloc_calls++;
	if (alloc_calls == alloc_fail_at) {
		/* fails as the C library's allocation does */
		alloc_fail_at = 0;
		errno = ENOMEM;
		return NULL;
	}
	return calloc(1, (size_t)(long)size);
}

void zilFree(void *pt)
{
	free(pt);
}
