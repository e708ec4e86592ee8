/*
 * The allocator of the C library. zilMalloc and zilFree (zil_core.h) give
 * every result record of the C API and every record of the containers; they
 * sit at the bottom of the C layers, so that util/, core/ and mode/ all
 * allocate through them.
 *
 * Test seam, safe to use while other threads allocate (its counts are exact
 * when no other thread does):
 * zil_alloc_fail_nth(n) makes the n-th zilMalloc from now on (1 = the next
 * one) return null with errno ENOMEM, once.
 * zil_alloc_fail_from(n) makes the n-th zilMalloc from now on and every one
 * after it fail so, until cancelled.
 * Arming either replaces what was armed before; either with 0 cancels a
 * pending failure.
 * zil_alloc_count() counts the zilMalloc calls made so far, failed ones
 * included, so that a test can fail each allocation of a function in turn.
 * zil_alloc_live() counts the blocks that zilMalloc gave and zilFree has not
 * taken back yet (modulo 2^64: it only adds up when every block given to
 * zilFree came from zilMalloc), so that a test can see what a call leaks.
 */
#ifndef ZIL_UTIL_ALLOC_H
#define ZIL_UTIL_ALLOC_H

#include "zil_export.h"

ZIL_BEGIN_DECLS

void zil_alloc_fail_nth(unsigned long n);
void zil_alloc_fail_from(unsigned long n);
unsigned long zil_alloc_count(void);
unsigned long zil_alloc_live(void);

ZIL_END_DECLS

#endif
