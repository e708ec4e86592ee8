/* zilMalloc and zilFree: zero-filled blocks for every result of the C API and
 * every record of the containers. */
#include <errno.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdlib.h>

#include "alloc.h"
#include "zil_core.h"

/* The armed failure in one word, so that no thread ever sees half of it: the
 * number of the first call that fails, with FAIL_ONWARDS set when every later
 * call fails as well; 0: none. Calls are numbered from 1 and never come near
 * the top bit. */
#define FAIL_ONWARDS (1ul << (sizeof(unsigned long) * CHAR_BIT - 1))

/* Counters only: relaxed order is all they need. */
static atomic_ulong alloc_calls;   /* zilMalloc calls so far */
static atomic_ulong alloc_refused; /* of them, those that gave no block */
static atomic_ulong alloc_freed;   /* blocks taken back by zilFree */
static atomic_ulong alloc_armed;

static void arm(unsigned long n, unsigned long onwards)
{
	unsigned long first = atomic_load_explicit(&alloc_calls, memory_order_relaxed) + n;

	atomic_store_explicit(&alloc_armed, n ? first | onwards : 0, memory_order_relaxed);
}

void zil_alloc_fail_nth(unsigned long n)
{
	arm(n, 0);
}

void zil_alloc_fail_from(unsigned long n)
{
	arm(n, FAIL_ONWARDS);
}

unsigned long zil_alloc_count(void)
{
	return atomic_load_explicit(&alloc_calls, memory_order_relaxed);
}

unsigned long zil_alloc_live(void)
{
	return atomic_load_explicit(&alloc_calls, memory_order_relaxed) -
	       atomic_load_explicit(&alloc_refused, memory_order_relaxed) -
	       atomic_load_explicit(&alloc_freed, memory_order_relaxed);
}

/* Whether call number call fails under the armed word armed (non-zero). A
 * single failure disarms itself, so that later calls take the short path. */
static bool armed_failure(unsigned long call, unsigned long armed)
{
	unsigned long first = armed & ~FAIL_ONWARDS;

	if (call < first)
		return false;
	if (armed & FAIL_ONWARDS)
		return true;
	/* Only the armed call itself disarms: a later call that looks first
	 * must not take the failure away from it. */
	if (call != first)
		return false;
	atomic_compare_exchange_strong_explicit(&alloc_armed, &armed, 0, memory_order_relaxed,
	                                        memory_order_relaxed);
	return true;
}

void *zilMalloc(int size)
{
	unsigned long call = atomic_fetch_add_explicit(&alloc_calls, 1, memory_order_relaxed) + 1;
	unsigned long armed = atomic_load_explicit(&alloc_armed, memory_order_relaxed);
	void *block;

	if (armed && armed_failure(call, armed)) {
		/* fails as the C library's allocation does */
		errno = ENOMEM;
		block = NULL;
	} else {
		block = calloc(1, (size_t)(long)size);
	}
	if (!block)
		atomic_fetch_add_explicit(&alloc_refused, 1, memory_order_relaxed);
	return block;
}

void zilFree(void *pt)
{
	if (!pt)
		return;
	atomic_fetch_add_explicit(&alloc_freed, 1, memory_order_relaxed);
	free(pt);
}
