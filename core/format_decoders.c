/*
 * Per-vendor decoders of format modifiers: each writes its description
 * into a growing memory stream, or rejects the modifier.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>

#include "format_decoders.h"

/* Bits [low, low + width) of the modifier. */
static unsigned long field(uint64_t modifier, unsigned low, unsigned width)
{
	/* The width must stay below 64, since shifting a 64-bit one by 64 is undefined. For example,
	   field(0x120, 4, 4) shifts to 0x12 and masks to 2. */
	return (unsigned long)((modifier >> low) & ((UINT64_C(1) << width) - 1));
}

/* The stream keeps the addresses of buffer and size and updates them on flush or close, so the
   struct must stay in place while the stream is open. */
struct text {
	FILE *stream;
	char *buffer;
	size_t size;
};

static int text_open(struct text *t)
{
	t->buffer = NULL;
	t->size = 0;
	t->stream = open_memstream(&t->buffer, &t->size);
	return t->stream != NULL;
}

/* The written text, or null when the decoder rejected the modifier
 * (accepted is 0) or the stream ran out of memory. */
static char *text_close(struct text *t, int accepted)
{
	/* The error flag has to be read before fclose, after which the stream no longer exists. */
	int failed = ferror(t->stream);

	/* Closing flushes the last writes and settles buffer, so it comes before the buffer is freed
	   or returned, and its own failure counts too. */
	if (fclose(t->stream) != 0)
		failed = 1;
	if (!accepted || failed) {
		free(t->buffer);
		return NULL;
	}
	return t->buffer;
}

/* Indexed by the raw field value. Entry 0 is null, so the layout functions test the range before
   they index. */
static const char *const arm_block_sizes[] = {NULL, "16x16", "32x8", "64x4", "32x8_64x4"};
static const char *const arm_coding_unit_sizes[] = {NULL, "CU_16", "CU_24", "CU_32"};

/* The order of the rows is the order in which the mode names appear in the text. */
static const struct {
	uint64_t bit;
	const char *name;
} arm_modes[] = {
        {0x10, "YTR"}, {0x20, "SPLIT"}, {0x40, "SPARSE"}, {0x80, "CBR"},   {0x100, "TILED"},
        {0x200, "SC"}, {0x400, "DB"},   {0x800, "BCH"},   {0x1000, "USM"},
};

/* Returns 0 for a block size outside 1 to 4, before anything is written. Low bits 0x51 mean block
   size 1 with bits 0x10 and 0x40, which gives "BLOCK_SIZE=16x16,MODE=YTR|SPARSE". */
static int arm_block_layout(FILE *out, uint64_t modifier)
{
	unsigned long block = field(modifier, 0, 4);
	int modes = 0;

	if (block == 0 || block > 4)
		return 0;
	fprintf(out, "BLOCK_SIZE=%s,", arm_block_sizes[block]);
	for (size_t i = 0; i < sizeof(arm_modes) / sizeof(arm_modes[0]); i++) {
		if (!(field(modifier, 0, 52) & arm_modes[i].bit))
			continue;
		/* The first mode found gets the "MODE=" prefix; later ones are joined with a bar. */
		fprintf(out, modes++ ? "|%s" : "MODE=%s", arm_modes[i].name);
	}
	return 1;
}

/* P0 is required, while a P12 value outside 1 to 3 is just left out. Low bits 0x121 give
   "P0=CU_16,P12=CU_24,SCAN". */
static int arm_planar_layout(FILE *out, uint64_t modifier)
{
	unsigned long p0 = field(modifier, 0, 4);
	unsigned long p12 = field(modifier, 4, 4);

	if (p0 == 0 || p0 > 3)
		return 0;
	fprintf(out, "P0=%s,", arm_coding_unit_sizes[p0]);
	if (p12 >= 1 && p12 <= 3)
		fprintf(out, "P12=%s,", arm_coding_unit_sizes[p12]);
	fputs(field(modifier, 8, 1) ? "SCAN" : "ROT", out);
	return 1;
}

char *zil_format_decode_arm(uint64_t modifier)
{
	struct text t;
	int accepted;

	if (!text_open(&t))
		return NULL;
	/* Bits 52 to 55 choose the layout family; values other than 0 and 2 are rejected, and
	   text_close then frees the empty text. */
	switch (field(modifier, 52, 4)) {
	case 0:
		accepted = arm_block_layout(t.stream, modifier);
		break;
	case 2:
		accepted = arm_planar_layout(t.stream, modifier);
		break;
	default:
		accepted = 0;
		break;
	}
	return text_close(&t, accepted);
}

char *zil_format_decode_nvidia(uint64_t modifier)
{
	struct text t;

	/* Without bit 4 this is not a block-linear modifier. Testing it before the stream is opened
	   leaves nothing to release. */
	if (!field(modifier, 4, 1))
		return NULL;
	if (!text_open(&t))
		return NULL;
	fprintf(t.stream, "BLOCK_LINEAR_2D,HEIGHT=%lu,KIND=%lu,GEN=%lu,SECTOR=%lu,COMPRESSION=%lu",
	        field(modifier, 0, 4), field(modifier, 12, 8), field(modifier, 20, 2),
	        field(modifier, 22, 1), field(modifier, 23, 3));
	return text_close(&t, 1);
}

/* Null makes zil_format_decode_amd reject the whole modifier, whereas a null from amd_tile_name
   merely leaves the tile out of the text. */
static const char *amd_tile_version_name(unsigned long version)
{
	switch (version) {
	case 1:
		return "GFX9";
	case 2:
		return "GFX10";
	case 3:
		return "GFX10_RBPLUS";
	case 4:
		return "GFX11";
	default:
		return NULL;
	}
}

static const char *amd_tile_name(unsigned long tile)
{
	switch (tile) {
	case 9:
		return "GFX9_64K_S";
	case 10:
		return "GFX9_64K_D";
	case 25:
		return "GFX9_64K_S_X";
	case 26:
		return "GFX9_64K_D_X";
	case 27:
		return "GFX9_64K_R_X";
	case 31:
		return "GFX11_256K_R_X";
	default:
		return NULL;
	}
}

static void amd_dcc(FILE *out, uint64_t modifier)
{
	static const char *const max_block[] = {"64B", "128B", "256B", NULL};
	unsigned long retile = field(modifier, 14, 1);
	/* The two-bit field cannot exceed 3, so the index stays inside the table; 3 has no name and
	   prints nothing. */
	const char *block = max_block[field(modifier, 18, 2)];

	fputs(",DCC", out);
	if (retile)
		fputs(",DCC_RETILE", out);
	/* Pipe alignment is mentioned only when retiling is off, even if both bits are set. */
	if (field(modifier, 15, 1) && !retile)
		fputs(",DCC_PIPE_ALIGN", out);
	if (field(modifier, 16, 1))
		fputs(",DCC_INDEPENDENT_64B", out);
	if (field(modifier, 17, 1))
		fputs(",DCC_INDEPENDENT_128B", out);
	if (block)
		fprintf(out, ",DCC_MAX_COMPRESSED_BLOCK=%s", block);
	if (field(modifier, 20, 1))
		fputs(",DCC_CONSTANT_ENCODE", out);
}

/* The XOR swizzle of the tiles 25 to 27. */
static void amd_xor_layout(FILE *out, uint64_t modifier, unsigned long version)
{
	unsigned long dcc = field(modifier, 13, 1);

	fprintf(out, ",PIPE_XOR_BITS=%lu", field(modifier, 21, 3));
	/* Versions 2 and 4 show the pipe bits alone; version 1 adds the bank bits and version 3 the
	   packers. */
	if (version == 1) {
		fprintf(out, ",BANK_XOR_BITS=%lu", field(modifier, 24, 3));
		if (dcc)
			fprintf(out, ",RB=%lu", field(modifier, 30, 3));
		if (field(modifier, 14, 1) || field(modifier, 15, 1))
			fprintf(out, ",PIPE_%lu", field(modifier, 33, 3));
	} else if (version == 3) {
		fprintf(out, ",PACKERS=%lu", field(modifier, 27, 3));
	}
}

/* Builds the text from left to right: version, tile, DCC options, then the XOR fields. Low bits
   0x1B02 hold version 2 and tile 27 with the DCC bit clear, giving
   "GFX10,GFX9_64K_R_X,PIPE_XOR_BITS=0" when the higher fields are zero. */
char *zil_format_decode_amd(uint64_t modifier)
{
	unsigned long version = field(modifier, 0, 8);
	unsigned long tile = field(modifier, 8, 5);
	const char *version_name = amd_tile_version_name(version);
	const char *tile_name = amd_tile_name(tile);
	struct text t;

	if (!text_open(&t))
		return NULL;
	/* The stream is already open, so the rejection has to go through text_close to release it. */
	if (!version_name)
		return text_close(&t, 0);
	fputs(version_name, t.stream);
	if (tile_name)
		fprintf(t.stream, ",%s", tile_name);
	if (field(modifier, 13, 1))
		amd_dcc(t.stream, modifier);
	if (tile >= 25 && tile <= 27)
		amd_xor_layout(t.stream, modifier, version);
	return text_close(&t, 1);
}

/* Does not reject any modifier: a layout above 2 is shown as "INVALID_LAYOUT". Low bits 0x102 give
   "FBC,LAYOUT=SCATTER,OPTIONS=MEM_SAVING". */
char *zil_format_decode_amlogic(uint64_t modifier)
{
	static const char *const layouts[] = {"INVALID_LAYOUT", "BASIC", "SCATTER"};
	unsigned long layout = field(modifier, 0, 8);
	struct text t;

	if (!text_open(&t))
		return NULL;
	fprintf(t.stream, "FBC,LAYOUT=%s,OPTIONS=%s", layouts[layout <= 2 ? layout : 0],
	        field(modifier, 8, 1) ? "MEM_SAVING" : "0");
	return text_close(&t, 1);
}

static const char *vivante_base_name(uint64_t base)
{
	switch (base) {
	case 0:
		return "LINEAR";
	case UINT64_C(0x0600000000000001):
		return "TILED";
	case UINT64_C(0x0600000000000002):
		return "SUPER_TILED";
	case UINT64_C(0x0600000000000003):
		return "SPLIT_TILED";
	case UINT64_C(0x0600000000000004):
		return "SPLIT_SUPER_TILED";
	default:
		return "UNKNOWN";
	}
}

char *zil_format_decode_vivante(uint64_t modifier)
{
	static const char *const tile_status[] = {"",           ",TS=64B_4",  ",TS=64B_2",
	                                          ",TS=128B_4", ",TS=256B_4", ",TS=UNKNOWN"};
	static const char *const compression[] = {"", ",COMP=DEC400", ",COMP=UNKNOWN"};
	unsigned long ts = field(modifier, 48, 4);
	unsigned long comp = field(modifier, 52, 4);
	struct text t;

	if (!text_open(&t))
		return NULL;
	/* Bits 48 to 55 hold the tile status and compression, so they are cleared before the base is
	   compared, while the top byte stays. 0x0611000000000002 becomes base 0x0600000000000002 and
	   reads "SUPER_TILED,TS=64B_4,COMP=DEC400". Larger status or compression values select the
	   last, "UNKNOWN" entry. */
	fprintf(t.stream, "%s%s%s", vivante_base_name(modifier & ~(UINT64_C(0xff) << 48)),
	        tile_status[ts <= 4 ? ts : 5], compression[comp <= 1 ? comp : 2]);
	return text_close(&t, 1);
}
