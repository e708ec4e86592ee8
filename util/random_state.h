/*
 * Generator records that live outside the heap.
 */
#ifndef ZIL_UTIL_RANDOM_STATE_H
#define ZIL_UTIL_RANDOM_STATE_H

#include "zil_utils.h"

/* Sets state up as zilRandomCreate(seed) would. */
void zil_random_init(zilRandomState *state, unsigned long seed);

#endif /* ZIL_UTIL_RANDOM_STATE_H */
