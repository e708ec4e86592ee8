// Names of format modifiers, their vendors and pixel formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "zil_formats.h"

namespace
{

using Name = std::optional<std::string>;

// Takes ownership of a returned text.
Name take(char *text)
{
	// A null result becomes nullopt, which keeps it apart from an empty text in the comparisons.
	// The text is copied before it is freed, so the caller has nothing to release.
	if (!text)
		return std::nullopt;
	std::string copy(text);
	std::free(text);
	return copy;
}

// Puts the vendor in the top byte above the value. Vendor 8 with 1ull << 52 | 1 is
// 0x0810000000000001, the same number that the name table below spells out in full.
constexpr uint64_t modifier(uint8_t vendor, uint64_t value)
{
	return ZIL_FORMAT_MOD_CODE(vendor, value);
}

// One input and its expected text; nullopt as the name means that the call must return null.
struct Modifier_case {
	uint64_t modifier;
	Name name;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print a
// parameter, so a failing case shows its modifier in hex and not as raw bytes.
void PrintTo(const Modifier_case &c, std::ostream *os)
{
	*os << std::hex << "0x" << c.modifier << " -> " << c.name.value_or("(null)");
}

// ---- Vendors ------------------------------------------------------------

class Modifier_vendor : public testing::TestWithParam<Modifier_case>
{
};

TEST_P(Modifier_vendor, names_the_top_byte)
{
	EXPECT_EQ(take(zilGetFormatModifierVendor(GetParam().modifier)), GetParam().name);
}

// Only the top byte decides: vendor 0 stays NONE with all 56 lower bits set. Vendors 1 to 10 have
// names, while 0x0B, 0x80 and the 0xFF of ~0ull give null.
INSTANTIATE_TEST_SUITE_P(Table, Modifier_vendor,
                         testing::Values(Modifier_case{modifier(0, 0), "NONE"},
                                         Modifier_case{modifier(0, 0x00FFFFFFFFFFFFFF), "NONE"},
                                         Modifier_case{0x0100000000000002, "INTEL"},
                                         Modifier_case{modifier(2, 0x1234), "AMD"},
                                         Modifier_case{modifier(3, 0), "NVIDIA"},
                                         Modifier_case{modifier(4, 1), "SAMSUNG"},
                                         Modifier_case{modifier(5, 1), "QCOM"},
                                         Modifier_case{modifier(6, 1), "VIVANTE"},
                                         Modifier_case{modifier(7, 1), "BROADCOM"},
                                         Modifier_case{modifier(8, 0x10000000000001), "ARM"},
                                         Modifier_case{modifier(9, 1), "ALLWINNER"},
                                         Modifier_case{modifier(10, 1), "AMLOGIC"},
                                         Modifier_case{modifier(0x0B, 1), std::nullopt},
                                         Modifier_case{modifier(0x80, 0), std::nullopt},
                                         Modifier_case{~0ull, std::nullopt}));

// ---- Modifier names -----------------------------------------------------

class Modifier_name : public testing::TestWithParam<Modifier_case>
{
};

// Runs for the rows of every suite instantiated below, both those that come from plain table
// lookups and those that a vendor decoder puts together from bit fields.
TEST_P(Modifier_name, is_the_decoded_or_tabled_name)
{
	EXPECT_EQ(take(zilGetFormatModifierName(GetParam().modifier)), GetParam().name);
}

// Every row of the name table. A vendor decoder that describes the modifier
// hides its row: NVIDIA block-linear layouts and every VIVANTE modifier.
INSTANTIATE_TEST_SUITE_P(
        NameTable, Modifier_name,
        testing::Values(
                Modifier_case{0x00FFFFFFFFFFFFFF, "INVALID"}, Modifier_case{0x0, "LINEAR"},
                Modifier_case{0x0100000000000001, "X_TILED"},
                Modifier_case{0x0100000000000002, "Y_TILED"},
                Modifier_case{0x0100000000000003, "Yf_TILED"},
                Modifier_case{0x0100000000000004, "Y_TILED_CCS"},
                Modifier_case{0x0100000000000005, "Yf_TILED_CCS"},
                Modifier_case{0x0100000000000006, "Y_TILED_GEN12_RC_CCS"},
                Modifier_case{0x0100000000000007, "Y_TILED_GEN12_MC_CCS"},
                Modifier_case{0x0100000000000008, "Y_TILED_GEN12_RC_CCS_CC"},
                Modifier_case{0x0100000000000009, "4_TILED"},
                Modifier_case{0x010000000000000A, "4_TILED_DG2_RC_CCS"},
                Modifier_case{0x010000000000000B, "4_TILED_DG2_MC_CCS"},
                Modifier_case{0x010000000000000C, "4_TILED_DG2_RC_CCS_CC"},
                Modifier_case{0x010000000000000D, "4_TILED_MTL_RC_CCS"},
                Modifier_case{0x010000000000000E, "4_TILED_MTL_MC_CCS"},
                Modifier_case{0x010000000000000F, "4_TILED_MTL_RC_CCS_CC"},
                Modifier_case{0x0400000000000001, "64_32_TILE"},
                Modifier_case{0x0400000000000002, "16_16_TILE"},
                Modifier_case{0x0500000000000001, "COMPRESSED"},
                Modifier_case{0x0500000000000003, "TILED3"},
                Modifier_case{0x0500000000000002, "TILED2"},
                Modifier_case{0x0600000000000001, "TILED"},
                Modifier_case{0x0600000000000002, "SUPER_TILED"},
                Modifier_case{0x0600000000000003, "SPLIT_TILED"},
                Modifier_case{0x0600000000000004, "SPLIT_SUPER_TILED"},
                Modifier_case{0x0300000000000001, "TEGRA_TILED"},
                Modifier_case{0x0300000000000010,
                              "BLOCK_LINEAR_2D,HEIGHT=0,KIND=0,GEN=0,SECTOR=0,COMPRESSION=0"},
                Modifier_case{0x0300000000000011,
                              "BLOCK_LINEAR_2D,HEIGHT=1,KIND=0,GEN=0,SECTOR=0,COMPRESSION=0"},
                Modifier_case{0x0300000000000012,
                              "BLOCK_LINEAR_2D,HEIGHT=2,KIND=0,GEN=0,SECTOR=0,COMPRESSION=0"},
                Modifier_case{0x0300000000000013,
                              "BLOCK_LINEAR_2D,HEIGHT=3,KIND=0,GEN=0,SECTOR=0,COMPRESSION=0"},
                Modifier_case{0x0300000000000014,
                              "BLOCK_LINEAR_2D,HEIGHT=4,KIND=0,GEN=0,SECTOR=0,COMPRESSION=0"},
                Modifier_case{0x0300000000000015,
                              "BLOCK_LINEAR_2D,HEIGHT=5,KIND=0,GEN=0,SECTOR=0,COMPRESSION=0"},
                Modifier_case{0x0700000000000001, "VC4_T_TILED"},
                Modifier_case{0x0700000000000002, "SAND32"},
                Modifier_case{0x0700000000000003, "SAND64"},
                Modifier_case{0x0700000000000004, "SAND128"},
                Modifier_case{0x0700000000000005, "SAND256"},
                Modifier_case{0x0700000000000006, "UIF"},
                Modifier_case{0x0810000000000001, "16X16_BLOCK_U_INTERLEAVED"},
                Modifier_case{0x0900000000000001, "TILED"}));

// Values next to named ones. 0x10 follows the last INTEL row, 0x0F. Vendor 0 has names only for 0
// and for all lower bits set, so 1 has none. NVIDIA value 2 lacks bit 0x10 and therefore is not
// decoded, and the table has no row for it either.
INSTANTIATE_TEST_SUITE_P(Unnamed, Modifier_name,
                         testing::Values(Modifier_case{0x0100000000000010, std::nullopt},
                                         Modifier_case{0x0000000000000001, std::nullopt},
                                         Modifier_case{0x0300000000000002,
                                                       std::nullopt}, // not block linear
                                         Modifier_case{0x0B00000000000001, std::nullopt}));

// Bit 4 (0x10) marks the block-linear layout. Height takes bits 0 to 3, kind 12 to 19, gen 20 and
// 21, sector 22 and compression 23 to 25. In the second case 0xF00 fills bits 8 to 11 and 1ull <<
// 26 lies just above compression, so neither shows in the text.
INSTANTIATE_TEST_SUITE_P(
        Nvidia, Modifier_name,
        testing::Values(
                // height 5, kind 0xFE, gen 2, sector 1, compression 7
                Modifier_case{modifier(3, 0x10 | 5 | 0xFEull << 12 | 2ull << 20 | 1ull << 22 |
                                                  7ull << 23),
                              "BLOCK_LINEAR_2D,HEIGHT=5,KIND=254,GEN=2,SECTOR=1,COMPRESSION=7"},
                // bits outside the fields are ignored
                Modifier_case{modifier(3, 0x10 | 0xF | 1ull << 26 | 0xF00),
                              "BLOCK_LINEAR_2D,HEIGHT=15,KIND=0,GEN=0,SECTOR=0,COMPRESSION=0"}));

// Leaves the type field at bit 52 zero as long as bits stays below it, which selects the
// BLOCK_SIZE form of the name.
constexpr uint64_t arm_block(uint64_t bits)
{
	return modifier(8, bits);
}
// Type 2 at bit 52 selects the form with a P0 and an optional P12 part.
constexpr uint64_t arm_planar(uint64_t bits)
{
	return modifier(8, 2ull << 52 | bits);
}

// For blocks, the low four bits pick the size, 1 to 4, and bits 4 to 12 add the nine modes in
// order: 0x20 | 0x100 | 0x1000 gives SPLIT|TILED|USM. Sizes 0 and 5 give null even with a mode
// set, and without modes the comma stays at the end. For type 2, the low four bits are P0 and the
// next four P12, with 1, 2, 3 for CU_16, CU_24, CU_32. An unknown P0 gives null, an unknown P12 is
// left out, and bit 8 turns ROT into SCAN. Type 1 has a name for value 1 only.
INSTANTIATE_TEST_SUITE_P(
        Arm, Modifier_name,
        testing::Values(Modifier_case{arm_block(1), "BLOCK_SIZE=16x16,"},
                        Modifier_case{arm_block(2 | 0x10), "BLOCK_SIZE=32x8,MODE=YTR"},
                        Modifier_case{arm_block(3 | 0x20 | 0x100 | 0x1000),
                                      "BLOCK_SIZE=64x4,MODE=SPLIT|TILED|USM"},
                        Modifier_case{arm_block(4 | 0x1FF0),
                                      "BLOCK_SIZE=32x8_64x4,MODE=YTR|SPLIT|SPARSE|CBR|TILED|SC|"
                                      "DB|BCH|USM"},
                        Modifier_case{arm_block(0), std::nullopt},
                        Modifier_case{arm_block(5 | 0x10), std::nullopt},
                        Modifier_case{arm_planar(1), "P0=CU_16,ROT"},
                        Modifier_case{arm_planar(3 | 2 << 4 | 1 << 8), "P0=CU_32,P12=CU_24,SCAN"},
                        Modifier_case{arm_planar(2 | 1 << 4), "P0=CU_24,P12=CU_16,ROT"},
                        Modifier_case{arm_planar(2 | 4 << 4), "P0=CU_24,ROT"},
                        Modifier_case{arm_planar(0 | 1 << 4), std::nullopt},
                        Modifier_case{arm_planar(4), std::nullopt},
                        Modifier_case{modifier(8, 3ull << 52 | 1), std::nullopt},
                        Modifier_case{modifier(8, 1ull << 52 | 2), std::nullopt}));

// AMD modifier fields.
struct Amd {
	// Everything starts at zero, so a case sets only the fields it is about.
	uint64_t version = 0, tile = 0, dcc = 0, retile = 0, pipe_align = 0, independent_64b = 0,
	         independent_128b = 0, max_block = 0, constant_encode = 0, pipe_xor = 0,
	         bank_xor = 0, packers = 0, rb = 0, pipe = 0;
	// The conversion is implicit so that an Amd can stand directly where Modifier_case takes its
	// number.
	constexpr operator uint64_t() const
	{
		// Values are not masked, so one that is too wide spills into the next field: tile has bits
		// 8 to 12 and must stay below 32, or it would set dcc. amd(1, 25) gives
		// 0x0200000000001901, where 0x19 is tile 25.
		return modifier(2, version | tile << 8 | dcc << 13 | retile << 14 |
		                           pipe_align << 15 | independent_64b << 16 |
		                           independent_128b << 17 | max_block << 18 |
		                           constant_encode << 20 | pipe_xor << 21 | bank_xor << 24 |
		                           packers << 27 | rb << 30 | pipe << 33);
	}
};

Amd amd(uint64_t version, uint64_t tile)
{
	Amd a;
	a.version = version;
	a.tile = tile;
	return a;
}

// Works on its own copy and returns it, so calls nest to set several fields and the base value
// stays as it was. The member pointer names the field, as in &Amd::pipe_xor.
Amd with(Amd a, uint64_t Amd::*field, uint64_t value)
{
	a.*field = value;
	return a;
}

// Shared base of the first two cases: version 1 with tile 25, an XOR layout, and both DCC and
// retile on. The zero fields still print, as PIPE_XOR_BITS=0 or RB=0.
Amd gfx9_xor_dcc()
{
	Amd a = amd(1, 25);
	a.dcc = 1;
	a.retile = 1;
	return a;
}

// Versions 1 to 4 have names, and 0, 5 and 0xFF give null. A tile without a name for its version
// is just left out: version 4 with tile 11 is plain GFX11. XOR tiles add PIPE_XOR_BITS, to which
// version 1 adds BANK_XOR_BITS and version 3 adds PACKERS. In the second case retile wins over
// pipe_align, so the text is the same as in the first.
INSTANTIATE_TEST_SUITE_P(
        Amd, Modifier_name,
        testing::Values(
                Modifier_case{gfx9_xor_dcc(), "GFX9,GFX9_64K_S_X,DCC,DCC_RETILE,"
                                              "DCC_MAX_COMPRESSED_BLOCK=64B,PIPE_XOR_BITS=0,"
                                              "BANK_XOR_BITS=0,RB=0,PIPE_0"},
                Modifier_case{with(gfx9_xor_dcc(), &Amd::pipe_align, 1),
                              "GFX9,GFX9_64K_S_X,DCC,DCC_RETILE,DCC_MAX_COMPRESSED_BLOCK=64B,"
                              "PIPE_XOR_BITS=0,BANK_XOR_BITS=0,RB=0,PIPE_0"},
                Modifier_case{amd(0, 25), std::nullopt}, Modifier_case{amd(5, 9), std::nullopt},
                Modifier_case{amd(0xFF, 0), std::nullopt}, Modifier_case{amd(1, 0), "GFX9"},
                Modifier_case{amd(1, 9), "GFX9,GFX9_64K_S"},
                Modifier_case{amd(2, 10), "GFX10,GFX9_64K_D"},
                Modifier_case{amd(4, 31), "GFX11,GFX11_256K_R_X"},
                Modifier_case{amd(4, 11), "GFX11"},
                Modifier_case{with(amd(2, 27), &Amd::pipe_xor, 3),
                              "GFX10,GFX9_64K_R_X,PIPE_XOR_BITS=3"},
                Modifier_case{with(with(amd(3, 27), &Amd::pipe_xor, 2), &Amd::packers, 5),
                              "GFX10_RBPLUS,GFX9_64K_R_X,PIPE_XOR_BITS=2,PACKERS=5"},
                Modifier_case{with(amd(1, 26), &Amd::bank_xor, 7),
                              "GFX9,GFX9_64K_D_X,PIPE_XOR_BITS=0,BANK_XOR_BITS=7"},
                Modifier_case{[] {
	                              // Here pipe_align is set without retile, so DCC_PIPE_ALIGN does
	                              // appear. It also brings in the pipe number, and version 1 with
	                              // DCC on an XOR tile adds RB. A max_block of 1 reads as 128B.
	                              Amd a = amd(1, 26);
	                              a.dcc = a.pipe_align = 1;
	                              a.pipe_xor = 4;
	                              a.bank_xor = 5;
	                              a.rb = 3;
	                              a.pipe = 6;
	                              a.max_block = 1;
	                              return a;
                              }(),
                              "GFX9,GFX9_64K_D_X,DCC,DCC_PIPE_ALIGN,DCC_MAX_COMPRESSED_BLOCK=128B,"
                              "PIPE_XOR_BITS=4,BANK_XOR_BITS=5,RB=3,PIPE_6"},
                Modifier_case{[] {
	                              // Tile 10 is not an XOR layout, so the text ends with the DCC
	                              // part. A max_block of 2 reads as 256B; the case after this one
	                              // uses 3, which has no size and drops the whole
	                              // DCC_MAX_COMPRESSED_BLOCK entry.
	                              Amd a = amd(2, 10);
	                              a.dcc = a.independent_64b = a.independent_128b = 1;
	                              a.max_block = 2;
	                              a.constant_encode = 1;
	                              return a;
                              }(),
                              "GFX10,GFX9_64K_D,DCC,DCC_INDEPENDENT_64B,DCC_INDEPENDENT_128B,"
                              "DCC_MAX_COMPRESSED_BLOCK=256B,DCC_CONSTANT_ENCODE"},
                Modifier_case{with(with(amd(4, 0), &Amd::dcc, 1), &Amd::max_block, 3), "GFX11,DCC"},
                // The pipe field follows retile or pipe align, DCC or not.
                Modifier_case{[] {
	                              // DCC stays off: rb is 2 but no RB entry is expected, while pipe
	                              // 5 shows because pipe_align is set.
	                              Amd a = amd(1, 27);
	                              a.pipe_align = 1;
	                              a.rb = 2;
	                              a.pipe = 5;
	                              return a;
                              }(),
                              "GFX9,GFX9_64K_R_X,PIPE_XOR_BITS=0,BANK_XOR_BITS=0,PIPE_5"},
                // DCC fields without DCC, and tile 9 without its XOR fields.
                Modifier_case{[] {
	                              // Retile is set, yet no PIPE_0 is expected: the pipe number
	                              // needs an XOR tile as well. The sevens would be easy to spot if
	                              // one of these fields leaked into the text.
	                              Amd a = amd(1, 9);
	                              a.retile = a.independent_64b = a.constant_encode = 1;
	                              a.pipe_xor = a.bank_xor = a.rb = 7;
	                              return a;
                              }(),
                              "GFX9,GFX9_64K_S"}));

// An unknown layout, such as 0 or 3, prints INVALID_LAYOUT and does not make the result null. Bit
// 8 is the MEM_SAVING option; without it the options read 0.
INSTANTIATE_TEST_SUITE_P(
        Amlogic, Modifier_name,
        testing::Values(Modifier_case{modifier(10, 1), "FBC,LAYOUT=BASIC,OPTIONS=0"},
                        Modifier_case{modifier(10, 2 | 1 << 8),
                                      "FBC,LAYOUT=SCATTER,OPTIONS=MEM_SAVING"},
                        Modifier_case{modifier(10, 0), "FBC,LAYOUT=INVALID_LAYOUT,OPTIONS=0"},
                        Modifier_case{modifier(10, 3 | 1 << 8),
                                      "FBC,LAYOUT=INVALID_LAYOUT,OPTIONS=MEM_SAVING"}));

// Puts ts at bit 48 and comp at bit 52, so both must stay below 16 to keep out of the next field.
// vivante(1, 1, 1) is 0x0611000000000001.
constexpr uint64_t vivante(uint64_t base, uint64_t ts, uint64_t comp)
{
	return modifier(6, base | ts << 48 | comp << 52);
}

// A ts or comp of zero is left out, while a value without a name prints as UNKNOWN. A base without
// a name also reads UNKNOWN, so even vivante(0, 0, 0) gives a text and not null.
INSTANTIATE_TEST_SUITE_P(
        Vivante, Modifier_name,
        testing::Values(Modifier_case{vivante(1, 1, 1), "TILED,TS=64B_4,COMP=DEC400"},
                        Modifier_case{vivante(2, 2, 0), "SUPER_TILED,TS=64B_2"},
                        Modifier_case{vivante(3, 3, 0), "SPLIT_TILED,TS=128B_4"},
                        Modifier_case{vivante(4, 4, 2), "SPLIT_SUPER_TILED,TS=256B_4,COMP=UNKNOWN"},
                        Modifier_case{vivante(1, 5, 15), "TILED,TS=UNKNOWN,COMP=UNKNOWN"},
                        Modifier_case{vivante(0, 0, 0), "UNKNOWN"},
                        Modifier_case{vivante(5, 0, 1), "UNKNOWN,COMP=DEC400"}));

// ---- Pixel formats --------------------------------------------------------

constexpr uint32_t code(char a, char b, char c, char d)
{
	// The first character goes into the lowest byte: NV12 is 0x3231564E. The cast to uint8_t comes
	// first because a negative char would otherwise spread its sign over the higher bytes.
	return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
	       uint32_t(uint8_t(d)) << 24;
}

struct Format_case {
	uint32_t format;
	Name name;
};

// Same purpose as the overload for Modifier_case: a failing row prints its code in hex.
void PrintTo(const Format_case &c, std::ostream *os)
{
	*os << std::hex << "0x" << c.format << " -> " << c.name.value_or("(null)");
}

class Format_name : public testing::TestWithParam<Format_case>
{
};

TEST_P(Format_name, is_the_code_without_trailing_spaces)
{
	EXPECT_EQ(take(zilGetFormatName(GetParam().format)), GetParam().name);
}

// Only trailing spaces go; leading and inner ones stay, as in " A" and "C8 1". Four spaces still
// leave one, so the first character is kept whatever it is. The _BE suffix follows the trimmed
// text, which makes R8_BE and not "R8  _BE". A zero code is INVALID with or without the big-endian
// flag, and gets no suffix.
INSTANTIATE_TEST_SUITE_P(
        Codes, Format_name,
        testing::Values(Format_case{code('N', 'V', '1', '2'), "NV12"},
                        Format_case{code('N', 'V', '1', '2') | ZIL_FORMAT_BIG_ENDIAN, "NV12_BE"},
                        Format_case{code('R', '8', ' ', ' '), "R8"},
                        Format_case{code('R', '8', ' ', ' ') | ZIL_FORMAT_BIG_ENDIAN, "R8_BE"},
                        Format_case{code(' ', 'A', ' ', ' '), " A"},
                        Format_case{code('C', '8', ' ', '1'), "C8 1"},
                        Format_case{code('A', ' ', 'B', ' '), "A B"},
                        Format_case{code('Y', ' ', ' ', 'X'), "Y  X"},
                        Format_case{code(' ', ' ', ' ', ' '), " "},
                        Format_case{code('X', 'R', '2', '4'), "XR24"}, Format_case{0, "INVALID"},
                        Format_case{ZIL_FORMAT_BIG_ENDIAN, "INVALID"}));

// The parameterised tests are registered as Codes/Format_name, so this plain test can use the
// suite name without a clash.
TEST(Format_name, a_nul_byte_ends_the_text)
{
	// The characters after the zero byte are dropped, although V and U are not spaces.
	EXPECT_EQ(take(zilGetFormatName(code('Y', '\0', 'V', 'U'))), "Y");
	// One trailing space together with the flag: the space is removed before the suffix is added.
	Name name = take(zilGetFormatName(code('A', 'B', 'C', ' ') | ZIL_FORMAT_BIG_ENDIAN));
	EXPECT_EQ(name, "ABC_BE");
}

} // namespace
