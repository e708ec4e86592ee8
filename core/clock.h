/*
 * The monotonic clock of the C API, with a test seam: zil_clock_set(fn)
 * makes zil_clock_monotonic ask fn instead of the C library; null restores
 * the C library's clock.
 */
#ifndef ZIL_CORE_CLOCK_H
#define ZIL_CORE_CLOCK_H

#include <time.h>

#include "zil_export.h"

ZIL_BEGIN_DECLS

typedef int (*zil_clock_fn)(struct timespec *now);

/* 0, or -1 with errno. */
int zil_clock_monotonic(struct timespec *now);
void zil_clock_set(zil_clock_fn fn);

ZIL_END_DECLS

#endif
