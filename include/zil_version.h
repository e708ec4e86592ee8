/*
 * The version of libzil: the one place that names it. The build, the
 * pkg-config file, the CMake package and the tools take it from here, and
 * zilGetLibVersion reports it.
 */
#ifndef ZIL_VERSION_H
#define ZIL_VERSION_H

#define ZIL_VERSION_MAJOR 1
#define ZIL_VERSION_MINOR 3
#define ZIL_VERSION_PATCH 0

/* "1.3.0" */
#define ZIL_VERSION_TEXT_(a, b, c) #a "." #b "." #c
#define ZIL_VERSION_TEXT_OF(a, b, c) ZIL_VERSION_TEXT_(a, b, c)
#define ZIL_VERSION_STRING                                                                         \
	ZIL_VERSION_TEXT_OF(ZIL_VERSION_MAJOR, ZIL_VERSION_MINOR, ZIL_VERSION_PATCH)

#endif /* ZIL_VERSION_H */
