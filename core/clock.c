/* The monotonic clock, replaceable by tests. */
#define _POSIX_C_SOURCE 200809L
#include <time.h>

#include "clock.h"

/* One static pointer, null at the start, is looked at on each reading to choose who answers. */
static zil_clock_fn clock_override;

void zil_clock_set(zil_clock_fn fn)
{
	clock_override = fn;
}

int zil_clock_monotonic(struct timespec *now)
{
	if (clock_override)
		return clock_override(now);
	return clock_gettime(CLOCK_MONOTONIC, now);
}
