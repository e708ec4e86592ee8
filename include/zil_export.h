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

#endif /* ZIL_EXPORT_H */
