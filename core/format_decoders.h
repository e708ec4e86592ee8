/*
 * Per-vendor decoders of format modifiers. Each takes the whole
 * modifier and returns a new text (released with free) or null when it does
 * not describe the modifier.
 */
#ifndef ZIL_CORE_FORMAT_DECODERS_H
#define ZIL_CORE_FORMAT_DECODERS_H

#include <stdint.h>

char *zil_format_decode_arm(uint64_t modifier);
char *zil_format_decode_nvidia(uint64_t modifier);
char *zil_format_decode_amd(uint64_t modifier);
char *zil_format_decode_amlogic(uint64_t modifier);
char *zil_format_decode_vivante(uint64_t modifier);

#endif /* ZIL_CORE_FORMAT_DECODERS_H */
