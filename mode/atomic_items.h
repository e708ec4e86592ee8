/*
 * The item arrays of atomic requests. They grow with the C library's
 * realloc, through zil_mode_realloc so that tests can make a growth fail,
 * and are released with zilFree.
 */
#ifndef ZIL_MODE_ATOMIC_ITEMS_H
#define ZIL_MODE_ATOMIC_ITEMS_H

#include <stddef.h>

#include "zil_mode.h"

extern void *(*zil_mode_realloc)(void *block, size_t size);

/* Resizes req's items to size items; on failure the request is unchanged
 * and -ENOMEM returned. */
int zil_mode_atomic_resize(zilModeAtomicRequest *req, size_t size);

#endif
