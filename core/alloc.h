/*
 * Allocation inside the C API. Every result record comes from zilMalloc.
 *
 * Test seam: zil_alloc_fail_nth(n) makes the n-th zilMalloc from now on
 * (1 = the next one) return null with errno ENOMEM, once; 0 cancels a
 * pending failure.
 * zil_alloc_count() counts the zilMalloc calls made so far, so that a test
 * can fail each allocation of a function in turn.
 */
#ifndef ZIL_CORE_ALLOC_H
#define ZIL_CORE_ALLOC_H

#include "zil_export.h"

ZIL_BEGIN_DECLS

void zil_alloc_fail_nth(unsigned long n);
unsigned long zil_alloc_count(void);

ZIL_END_DECLS

#endif
