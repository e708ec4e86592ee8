/*
 * Visibility of the public interface of libzil.lib.so. The library is built
 * with hidden visibility; every declaration of a public header carries
 * ZIL_EXPORT, and the linker version script keeps the rest local.
 */
#ifndef ZIL_EXPORT_H
#define ZIL_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define ZIL_EXPORT __attribute__((visibility("default")))
#else
#define ZIL_EXPORT
#endif

#ifdef __cplusplus
#define ZIL_BEGIN_DECLS extern "C" {
#define ZIL_END_DECLS }
#else
#define ZIL_BEGIN_DECLS
#define ZIL_END_DECLS
#endif

/* Records that end in a flexible array member: standard C, an extension that
 * GCC and Clang accept in C++ with the same layout. The pair keeps -pedantic
 * quiet there without changing the record. */
#if defined(__cplusplus) && (defined(__GNUC__) || defined(__clang__))
#define ZIL_FLEXIBLE_ARRAY_BEGIN                                                                   \
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpedantic\"")
#define ZIL_FLEXIBLE_ARRAY_END _Pragma("GCC diagnostic pop")
#else
#define ZIL_FLEXIBLE_ARRAY_BEGIN
#define ZIL_FLEXIBLE_ARRAY_END
#endif

#endif /* ZIL_EXPORT_H */
