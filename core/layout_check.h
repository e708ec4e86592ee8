/*
 * Compile-time layout checks of records, usable in C11 and C++: the header
 * tests hold those of the public records, core's own headers those of its
 * private ones.
 */
#ifndef ZIL_CORE_LAYOUT_CHECK_H
#define ZIL_CORE_LAYOUT_CHECK_H

#include <stddef.h>

/* Compile-time layout checks, usable in C11 and C++. */
#ifdef __cplusplus
#define ZIL_CHECK_LAYOUT(cond) static_assert(cond, #cond)
#else
#define ZIL_CHECK_LAYOUT(cond) _Static_assert(cond, #cond)
#endif
#define ZIL_CHECK_SIZE(type, size) ZIL_CHECK_LAYOUT(sizeof(type) == (size))
#define ZIL_CHECK_OFFSET(type, field, offset) ZIL_CHECK_LAYOUT(offsetof(type, field) == (offset))

#endif
