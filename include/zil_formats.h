/*
 * libzil: names of format modifiers and pixel formats.
 *
 * A format modifier carries its vendor in the top byte (bits 56 to 63); the
 * lower 56 bits mean what the vendor defines. A pixel format is a code of
 * four characters, the first in the least significant byte, with bit 31
 * marking big-endian layouts.
 *
 * Every name is a new text that the caller releases with free(); null means
 * that there is no name (or no memory for it).
 */
#ifndef ZIL_FORMATS_H
#define ZIL_FORMATS_H

#include <stdint.h>

#include "zil_export.h"

ZIL_BEGIN_DECLS

#define ZIL_FORMAT_MOD_VENDOR_NONE 0
#define ZIL_FORMAT_MOD_VENDOR_INTEL 0x01
#define ZIL_FORMAT_MOD_VENDOR_AMD 0x02
#define ZIL_FORMAT_MOD_VENDOR_NVIDIA 0x03
#define ZIL_FORMAT_MOD_VENDOR_SAMSUNG 0x04
#define ZIL_FORMAT_MOD_VENDOR_QCOM 0x05
#define ZIL_FORMAT_MOD_VENDOR_VIVANTE 0x06
#define ZIL_FORMAT_MOD_VENDOR_BROADCOM 0x07
#define ZIL_FORMAT_MOD_VENDOR_ARM 0x08
#define ZIL_FORMAT_MOD_VENDOR_ALLWINNER 0x09
#define ZIL_FORMAT_MOD_VENDOR_AMLOGIC 0x0a

/* The vendor of a modifier, and a modifier made of a vendor and its code. */
#define ZIL_FORMAT_MOD_VENDOR_OF(modifier) ((uint8_t)((uint64_t)(modifier) >> 56))
#define ZIL_FORMAT_MOD_CODE(vendor, value)                                                         \
	((((uint64_t)(vendor)) << 56) | ((uint64_t)(value)&0x00ffffffffffffffULL))

#define ZIL_FORMAT_MOD_INVALID 0x00ffffffffffffffULL
#define ZIL_FORMAT_MOD_LINEAR 0ULL

/* Bit 31 of a pixel format code: the big-endian variant of the format. */
#define ZIL_FORMAT_BIG_ENDIAN 0x80000000u

/* The vendor's name ("INTEL", ...), or null for an unknown vendor. */
ZIL_EXPORT char *zilGetFormatModifierVendor(uint64_t modifier);
/* The modifier's name ("X_TILED", or a decoded description such as
 * "FBC,LAYOUT=BASIC,OPTIONS=0"), or null when it has none. */
ZIL_EXPORT char *zilGetFormatModifierName(uint64_t modifier);
/* The four characters of the code without trailing spaces, "_BE" appended
 * for big-endian codes; "INVALID" for code 0. */
ZIL_EXPORT char *zilGetFormatName(uint32_t format);

ZIL_END_DECLS

#endif /* ZIL_FORMATS_H */
