/*
 * Names of format modifiers and of their vendors: a vendor decoder where one
 * exists, else the table of well-known modifiers.
 */
#define _POSIX_C_SOURCE 200809L

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "format_decoders.h"
#include "zil_formats.h"

/* Works on true arrays only; a pointer would give a wrong count. */
#define COUNT(table) (sizeof(table) / sizeof((table)[0]))

/* Translates a 64-bit format modifier into text through three constant tables. The vendor
   extracted from the modifier selects a row here for the vendor's name, or a row of the decoder
   table for a description computed from the modifier's bit fields. When no decoder yields a text,
   the modifier is looked up whole in the name table. Both public functions return newly allocated
   strings that the caller releases with free, or null. */
static const struct {
	uint8_t id;
	const char *name;
} vendors[] = {
        {ZIL_FORMAT_MOD_VENDOR_NONE, "NONE"},       {ZIL_FORMAT_MOD_VENDOR_INTEL, "INTEL"},
        {ZIL_FORMAT_MOD_VENDOR_AMD, "AMD"},         {ZIL_FORMAT_MOD_VENDOR_NVIDIA, "NVIDIA"},
        {ZIL_FORMAT_MOD_VENDOR_SAMSUNG, "SAMSUNG"}, {ZIL_FORMAT_MOD_VENDOR_QCOM, "QCOM"},
        {ZIL_FORMAT_MOD_VENDOR_VIVANTE, "VIVANTE"}, {ZIL_FORMAT_MOD_VENDOR_BROADCOM, "BROADCOM"},
        {ZIL_FORMAT_MOD_VENDOR_ARM, "ARM"},         {ZIL_FORMAT_MOD_VENDOR_ALLWINNER, "ALLWINNER"},
        {ZIL_FORMAT_MOD_VENDOR_AMLOGIC, "AMLOGIC"},
};

/* A vendor without a row here is named from the table of well-known modifiers alone. */
static const struct {
	uint8_t vendor;
	char *(*decode)(uint64_t modifier);
} decoders[] = {
        {ZIL_FORMAT_MOD_VENDOR_ARM, zil_format_decode_arm},
        {ZIL_FORMAT_MOD_VENDOR_NVIDIA, zil_format_decode_nvidia},
        {ZIL_FORMAT_MOD_VENDOR_AMD, zil_format_decode_amd},
        {ZIL_FORMAT_MOD_VENDOR_AMLOGIC, zil_format_decode_amlogic},
        {ZIL_FORMAT_MOD_VENDOR_VIVANTE, zil_format_decode_vivante},
};

/* Matched on all 64 bits, so one differing option bit means no match. Names can repeat between
   vendors, as "TILED" does, so a name alone does not identify a modifier. */
static const struct {
	uint64_t modifier;
	const char *name;
} names[] = {
        {UINT64_C(0x00FFFFFFFFFFFFFF), "INVALID"},
        {UINT64_C(0x0000000000000000), "LINEAR"},
        {UINT64_C(0x0100000000000001), "X_TILED"},
        {UINT64_C(0x0100000000000002), "Y_TILED"},
        {UINT64_C(0x0100000000000003), "Yf_TILED"},
        {UINT64_C(0x0100000000000004), "Y_TILED_CCS"},
        {UINT64_C(0x0100000000000005), "Yf_TILED_CCS"},
        {UINT64_C(0x0100000000000006), "Y_TILED_GEN12_RC_CCS"},
        {UINT64_C(0x0100000000000007), "Y_TILED_GEN12_MC_CCS"},
        {UINT64_C(0x0100000000000008), "Y_TILED_GEN12_RC_CCS_CC"},
        {UINT64_C(0x0100000000000009), "4_TILED"},
        {UINT64_C(0x010000000000000A), "4_TILED_DG2_RC_CCS"},
        {UINT64_C(0x010000000000000B), "4_TILED_DG2_MC_CCS"},
        {UINT64_C(0x010000000000000C), "4_TILED_DG2_RC_CCS_CC"},
        {UINT64_C(0x010000000000000D), "4_TILED_MTL_RC_CCS"},
        {UINT64_C(0x010000000000000E), "4_TILED_MTL_MC_CCS"},
        {UINT64_C(0x010000000000000F), "4_TILED_MTL_RC_CCS_CC"},
        {UINT64_C(0x0400000000000001), "64_32_TILE"},
        {UINT64_C(0x0400000000000002), "16_16_TILE"},
        {UINT64_C(0x0500000000000001), "COMPRESSED"},
        {UINT64_C(0x0500000000000003), "TILED3"},
        {UINT64_C(0x0500000000000002), "TILED2"},
        {UINT64_C(0x0600000000000001), "TILED"},
        {UINT64_C(0x0600000000000002), "SUPER_TILED"},
        {UINT64_C(0x0600000000000003), "SPLIT_TILED"},
        {UINT64_C(0x0600000000000004), "SPLIT_SUPER_TILED"},
        {UINT64_C(0x0300000000000001), "TEGRA_TILED"},
        {UINT64_C(0x0300000000000010), "16BX2_BLOCK_ONE_GOB"},
        {UINT64_C(0x0300000000000011), "16BX2_BLOCK_TWO_GOB"},
        {UINT64_C(0x0300000000000012), "16BX2_BLOCK_FOUR_GOB"},
        {UINT64_C(0x0300000000000013), "16BX2_BLOCK_EIGHT_GOB"},
        {UINT64_C(0x0300000000000014), "16BX2_BLOCK_SIXTEEN_GOB"},
        {UINT64_C(0x0300000000000015), "16BX2_BLOCK_THIRTYTWO_GOB"},
        {UINT64_C(0x0700000000000001), "VC4_T_TILED"},
        {UINT64_C(0x0700000000000002), "SAND32"},
        {UINT64_C(0x0700000000000003), "SAND64"},
        {UINT64_C(0x0700000000000004), "SAND128"},
        {UINT64_C(0x0700000000000005), "SAND256"},
        {UINT64_C(0x0700000000000006), "UIF"},
        {UINT64_C(0x0810000000000001), "16X16_BLOCK_U_INTERLEAVED"},
        {UINT64_C(0x0900000000000001), "TILED"},
};

/* The expected row counts are fixed here, so adding or removing a row breaks the build until the
   matching number is changed as well. */
_Static_assert(COUNT(vendors) == 11, "vendor table");
_Static_assert(COUNT(decoders) == 5, "decoder table");
_Static_assert(COUNT(names) == 41, "name table");

/* Null means either that the vendor has no row or that strdup ran out of memory; a caller cannot
   tell the two apart. */
char *zilGetFormatModifierVendor(uint64_t modifier)
{
	uint8_t vendor = ZIL_FORMAT_MOD_VENDOR_OF(modifier);

	for (size_t i = 0; i < COUNT(vendors); i++) {
		if (vendors[i].id == vendor)
			return strdup(vendors[i].name);
	}
	return NULL;
}

/* An NVIDIA modifier whose low byte is 0x14 has bit 4 set, so its decoder answers with a text that
   begins "BLOCK_LINEAR_2D,HEIGHT=4" and the table is not consulted. With a low byte of 0x01 the
   decoder returns null and the table supplies the name, if it has one. */
char *zilGetFormatModifierName(uint64_t modifier)
{
	uint8_t vendor = ZIL_FORMAT_MOD_VENDOR_OF(modifier);
	char *name = NULL;

	/* A vendor's decoder, where it describes the modifier, takes
	 * precedence over the table. */
	for (size_t i = 0; i < COUNT(decoders); i++) {
		if (decoders[i].vendor != vendor)
			continue;
		/* The loop does not stop at a match, so a second row for the same vendor would replace the
		   first result; freeing it here prevents a leak. */
		free(name);
		name = decoders[i].decode(modifier);
	}
	/* A null from the decoder covers both a rejected modifier and a lack of memory, and both fall
	   through to the table. */
	if (name)
		return name;
	for (size_t i = 0; i < COUNT(names); i++) {
		if (names[i].modifier == modifier)
			return strdup(names[i].name);
	}
	return NULL;
}
