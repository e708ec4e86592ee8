/*
 * Device naming: the name of a character device number, as devname_r
 * gives it. The library's lookups go through zil_devname, which calls the
 * library's own devname_r unless a test substitutes another naming
 * function.
 */
#ifndef ZIL_CORE_DEVNAME_H
#define ZIL_CORE_DEVNAME_H

#include <stdint.h>

#include "zil_export.h"

ZIL_BEGIN_DECLS

/* Bytes of a device name buffer. */
#define ZIL_DEVNAME_MAX 63

/* Character device type bits of a file mode. */
#define ZIL_DEVNAME_CHR 0x2000

typedef char *(*zil_devname_fn)(uint64_t dev, uint16_t type, char *buf, int len);

/* The name of the device into buf, or null. */
char *zil_devname(uint64_t dev, uint16_t type, char *buf, int len);

/* Test seam: fn replaces devname_r for every lookup; null restores it. */
void zil_devname_substitute(zil_devname_fn fn);

ZIL_END_DECLS

#endif
