/*
 * The data of the command table: every command of the simulated GPU's render
 * engine and blitter with its header, identifying bits, length rule,
 * handler and fields. Generated once from the hardware facts; edit with
 * care and keep command_table_test green. Only command_table.cpp
 * includes it.
 */
#ifndef ORVANE_HOST_ENGINE_COMMAND_TABLE_DATA_H
#define ORVANE_HOST_ENGINE_COMMAND_TABLE_DATA_H

#include "host/engine/command_table.h"

namespace Gpu::Command_table
{

namespace Data
{

// A value list names the encodings of one field, each entry pairing the raw number with its name.
// The suffix of the array name is the zero-based position of the owning field in the command's
// field array: _v0 here belongs to the first row, Pre-Parser Disable. The length of the list is
// written by hand beside the pointer in that row, because a bare pointer carries no size, so
// adding or dropping an entry means changing that number too.
constexpr Value MI_ARB_CHECK_v0[] = {{0x0, "enable"}, {0x1, "disable command prefetch"}};
// Each row reads: name, dword, high bit, low bit, repeat step, value list, list length. Bit ranges
// are inclusive, so 28, 23 is six bits wide, and numbering runs on past 31 into the following
// dwords for wider fields. A repeat step of 0 means the field occurs once. Rows go upward by dword
// and then by low bit, and bits that no row covers are simply not described. A field without named
// encodings carries nullptr and 0.
constexpr Field MI_ARB_CHECK_fields[] = {
	{"Pre-Parser Disable", 0, 0, 0, 0, MI_ARB_CHECK_v0, 2},
	{"Pre-Parser Disable Mask", 0, 8, 8, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// The table's header for this command, 0x04000001, has bit 0 set, so it shows arbitration being
// enabled. That bit lies outside the mask 0xff800000, so 0x04000000 has the same identifying bits
// and is the same command with the option off.
constexpr Field MI_ARB_ON_OFF_fields[] = {
	{"Arbitration Enable", 0, 0, 0, 0, nullptr, 0},
	{"Allow Lite Restore", 0, 1, 1, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// The 8B forms are the plain opcodes plus 0x20, as in ADD 0x7 and ADD8B 0x27, and the one 16B form
// is CMP_WR 0xe plus 0x40. The codes leave gaps (0x10 to 0x20, 0x30 to 0x4d), so the list cannot
// be indexed by opcode. The length 31 is 15 plain, 15 8B and one 16B entry.
constexpr Value MI_ATOMIC_v1[] = {{0x1, "AND"}, {0x2, "OR"}, {0x3, "XOR"}, {0x4, "MOVE"}, {0x5, "INC"}, {0x6, "DEC"}, {0x7, "ADD"}, {0x8, "SUB"}, {0x9, "RSUB"}, {0xa, "IMAX"}, {0xb, "IMIN"}, {0xc, "UMAX"}, {0xd, "UMIN"}, {0xe, "CMP_WR"}, {0xf, "PREDEC"}, {0x21, "AND8B"}, {0x22, "OR8B"}, {0x23, "XOR8B"}, {0x24, "MOVE8B"}, {0x25, "INC8B"}, {0x26, "DEC8B"}, {0x27, "ADD8B"}, {0x28, "SUB8B"}, {0x29, "RSUB8B"}, {0x2a, "IMAX8B"}, {0x2b, "IMIN8B"}, {0x2c, "UMAX8B"}, {0x2d, "UMIN8B"}, {0x2e, "CMP_WR8B"}, {0x2f, "PREDEC8B"}, {0x4e, "CMP_WR16B"}};
// The operand size is encoded apart from the opcode. An ADD8B on a qword puts 0x27 in bits 15:8
// and 1 in bits 20:19, which turns the table's header 0x17800001 into 0x17882701.
constexpr Value MI_ATOMIC_v5[] = {{0x0, "DWORD"}, {0x1, "QWORD"}, {0x2, "OCTWORD"}, {0x3, "RESERVED"}};
// Here 1 stands for the global address space. The sense of such a bit differs between commands
// (MI_BATCH_BUFFER_START uses 0 for GGTT), so each command keeps its own list even where the
// wording looks alike.
constexpr Value MI_ATOMIC_v7[] = {{0x0, "Per Process Graphics Address"}, {0x1, "Global Graphics Address"}};
// The two operands are interleaved dword by dword: operand 1 takes dwords 3, 5, 7 and 9, operand 2
// takes 4, 6, 8 and 10. A 64-bit operand 1 is therefore dwords 3 and 5, not 3 and 4. The table's
// default length is only 3 dwords, so these rows apply just when the command is long enough; with
// all of them present it has 11 dwords and a length field of 9.
constexpr Field MI_ATOMIC_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"ATOMIC OPCODE", 0, 15, 8, 0, MI_ATOMIC_v1, 31},
	{"Return Data Control", 0, 16, 16, 0, nullptr, 0},
	{"CS STALL", 0, 17, 17, 0, nullptr, 0},
	{"Inline Data", 0, 18, 18, 0, nullptr, 0},
	{"Data Size", 0, 20, 19, 0, MI_ATOMIC_v5, 4},
	{"Post-Sync Operation", 0, 21, 21, 0, nullptr, 0},
	{"Memory Type", 0, 22, 22, 0, MI_ATOMIC_v7, 2},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Memory Address", 1, 47, 2, 0, nullptr, 0},
	{"Operand1 Data Dword 0", 3, 31, 0, 0, nullptr, 0},
	{"Operand2 Data Dword 0", 4, 31, 0, 0, nullptr, 0},
	{"Operand1 Data Dword 1", 5, 31, 0, 0, nullptr, 0},
	{"Operand2 Data Dword 1", 6, 31, 0, 0, nullptr, 0},
	{"Operand1 Data Dword 2", 7, 31, 0, 0, nullptr, 0},
	{"Operand2 Data Dword 2", 8, 31, 0, 0, nullptr, 0},
	{"Operand1 Data Dword 3", 9, 31, 0, 0, nullptr, 0},
	{"Operand2 Data Dword 3", 10, 31, 0, 0, nullptr, 0},
};
// A one-dword command with no length field, which is why its table entry has 0 length bits. End
// Context sits in bit 0, outside the mask, so 0x05000000 and 0x05000001 are identified as the same
// command.
constexpr Field MI_BATCH_BUFFER_END_fields[] = {
	{"End Context", 0, 0, 0, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Zero selects GGTT, the reverse of MI_FLUSH_DW and PIPE_CONTROL, where 0 is PPGTT. The header
// 0x18800101 has bit 8 set and so starts a batch in PPGTT, while the table's 0x18800001 names
// GGTT.
constexpr Value MI_BATCH_BUFFER_START_v1[] = {{0x0, "GGTT"}, {0x1, "PPGTT"}};
// With the bit set, the start address is named as coming from CS_GPR0 and not from dwords 1 and 2.
// The layout still describes the inline address in both cases.
constexpr Value MI_BATCH_BUFFER_START_v5[] = {{0x0, "inline address"}, {0x1, "address from CS_GPR0"}};
// The level chosen here is what the end of a batch has to unwind. MI_CONDITIONAL_BATCH_BUFFER_END,
// for one, has a bit that tells ending the current level from ending them all.
constexpr Value MI_BATCH_BUFFER_START_v9[] = {{0x0, "First level batch"}, {0x1, "Second level batch"}};
// The start address is one field that spans two dwords: bits 31:2 come from dword 1 and bits 63:32
// are dword 2. Dwords 0x00010000 and 0x00000001 give the address 0x100010000. Bits 1:0 are not
// part of it, so a batch begins on a dword boundary.
constexpr Field MI_BATCH_BUFFER_START_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Address Space Indicator", 0, 8, 8, 0, MI_BATCH_BUFFER_START_v1, 2},
	{"Batch Buffer Encrypted Memory Read Enable", 0, 9, 9, 0, nullptr, 0},
	{"Resource Streamer Enable", 0, 10, 10, 0, nullptr, 0},
	{"Predication Enable", 0, 15, 15, 0, nullptr, 0},
	{"Indirect Address Enable", 0, 18, 18, 0, MI_BATCH_BUFFER_START_v5, 2},
	{"Enable Command Cache", 0, 19, 19, 0, nullptr, 0},
	{"POSH Enable", 0, 20, 20, 0, nullptr, 0},
	{"POSH Start", 0, 21, 21, 0, nullptr, 0},
	{"Second Level Batch Buffer", 0, 22, 22, 0, MI_BATCH_BUFFER_START_v9, 2},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Batch Buffer Start Address", 1, 63, 2, 0, nullptr, 0},
};
constexpr Field MI_CLFLUSH_fields[] = {
	{"DWord Length", 0, 9, 0, 0, nullptr, 0},
	{"Use Global GTT", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Starting Cacheline Offset", 1, 11, 6, 0, nullptr, 0},
	{"Page Base Address", 1, 47, 12, 0, nullptr, 0},
	{"DW Representing a Half Cache Line", 3, 31, 0, 1, nullptr, 0},
};
// MI_SEMAPHORE_WAIT numbers its comparisons in the same order. The codes form opposites: 0 with 3,
// 1 with 2, and 4 with 5. The operands are not symmetric, so swapping the two sides turns code 0
// into code 2, not into code 3.
constexpr Value MI_CONDITIONAL_BATCH_BUFFER_END_v1[] = {{0x0, "MAD>IDD"}, {0x1, "MAD>=IDD"}, {0x2, "MAD<IDD"}, {0x3, "MAD<=IDD"}, {0x4, "MAD==IDD"}, {0x5, "MAD!=IDD"}};
// Zero is the far-reaching choice: a header that leaves bit 18 clear ends every level and goes
// back to the ring, and only a set bit limits the effect to the current batch.
constexpr Value MI_CONDITIONAL_BATCH_BUFFER_END_v2[] = {{0x0, "end all levels (back to ring)"}, {0x1, "end only the current level"}};
// Sits in bit 19, next to the level bit in 18, so the two must be tested one by one and not as a
// two-bit number.
constexpr Value MI_CONDITIONAL_BATCH_BUFFER_END_v3[] = {{0x0, "Compare Mask Mode Disabled"}, {0x1, "Compare Mask Mode Enabled"}};
// The inline value comes first, in dword 1, and the address of the value in memory follows in
// dwords 2 and 3. The address begins at bit 3, so it is aligned to 8 bytes, stricter than the 4
// bytes of MI_SEMAPHORE_WAIT. The length field of 2 in the table's header stands for 4 dwords in
// all.
constexpr Field MI_CONDITIONAL_BATCH_BUFFER_END_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Compare Operation", 0, 14, 12, 0, MI_CONDITIONAL_BATCH_BUFFER_END_v1, 6},
	{"End Current Batch Buffer Level", 0, 18, 18, 0, MI_CONDITIONAL_BATCH_BUFFER_END_v2, 2},
	{"Compare Mask Mode", 0, 19, 19, 0, MI_CONDITIONAL_BATCH_BUFFER_END_v3, 2},
	{"Compare Semaphore", 0, 21, 21, 0, nullptr, 0},
	{"Use Global GTT", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Compare Data Dword", 1, 31, 0, 0, nullptr, 0},
	{"Compare Address", 2, 63, 3, 0, nullptr, 0},
};
// The destination comes before the source, in dwords 1 and 2, with the source in 3 and 4. The
// address space is chosen separately for each side, bit 21 for the destination and bit 22 for the
// source, so a copy may cross from one space to the other: 0x17400003 reads through the global GTT
// and writes through the other space.
constexpr Field MI_COPY_MEM_MEM_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"MOCS Index for Read", 0, 13, 8, 0, nullptr, 0},
	{"MOCS Enable", 0, 14, 14, 0, nullptr, 0},
	{"MOCS Index for Write", 0, 20, 15, 0, nullptr, 0},
	{"Use Global GTT Destination", 0, 21, 21, 0, nullptr, 0},
	{"Use Global GTT Source", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Destination Memory Address", 1, 63, 2, 0, nullptr, 0},
	{"Source Memory Address", 3, 63, 2, 0, nullptr, 0},
};
// Code 1 repeats what Async Flip Indicator in bit 22 of the header also expresses, so a flip
// carries its kind in two places, one in dword 0 and one in dword 2.
constexpr Value MI_DISPLAY_FLIP_v8[] = {{0x0, "Sync Flip"}, {0x1, "Async Flip"}, {0x2, "Stereo 3D Flip"}};
// Dword 2 packs the flip type and the VRR bit below a base address that starts at bit 12. The
// address is thus aligned to 4 KiB, and its low 12 bits must be masked off before use. The left
// eye address is in dword 3, past the 3 dwords of the table's default length.
constexpr Field MI_DISPLAY_FLIP_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Display Plane Select", 0, 13, 8, 0, nullptr, 0},
	{"Async Flip Indicator", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Tile Parameter", 1, 2, 0, 0, nullptr, 0},
	{"Display Buffer Pitch", 1, 15, 6, 0, nullptr, 0},
	{"Stereoscopic 3D Mode", 1, 31, 31, 0, nullptr, 0},
	{"Flip Type", 2, 1, 0, 0, MI_DISPLAY_FLIP_v8, 3},
	{"VRR Master Flip", 2, 11, 11, 0, nullptr, 0},
	{"Display Buffer Base Address", 2, 31, 12, 0, nullptr, 0},
	{"Left Eye Display Buffer Base Address", 3, 31, 12, 0, nullptr, 0},
};
// Zero selects PPGTT, opposite to the list of MI_BATCH_BUFFER_START. Copying a list from one
// command to the other would name the wrong address space.
constexpr Value MI_FLUSH_DW_v11[] = {{0x0, "PPGTT"}, {0x1, "GGTT"}};
// The length field is only 6 bits wide, as the 6 in the table entry says, because bit 7 is an
// option. With 0x13000083 a 6-bit length gives 3 and so 5 dwords; an 8-bit one would take in bit
// 7, read 0x83 and skip 133 dwords. The address begins at bit 3, aligned to 8 bytes, which leaves
// bit 2 of the same dword free for the address type.
constexpr Field MI_FLUSH_DW_fields[] = {
	{"DWord Length", 0, 5, 0, 0, nullptr, 0},
	{"Video Pipeline Cache Invalidate", 0, 7, 7, 0, nullptr, 0},
	{"Notify Enable", 0, 8, 8, 0, nullptr, 0},
	{"Flush LLC", 0, 9, 9, 0, nullptr, 0},
	{"Post-Sync Operation", 0, 15, 14, 0, nullptr, 0},
	{"Flush CCS", 0, 16, 16, 0, nullptr, 0},
	{"TLB Invalidate", 0, 18, 18, 0, nullptr, 0},
	{"Store Data Index", 0, 21, 21, 0, nullptr, 0},
	{"Protected Memory Enable", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Destination Address Type", 1, 2, 2, 0, MI_FLUSH_DW_v11, 2},
	{"Address", 1, 47, 3, 0, nullptr, 0},
	{"Immediate Data", 3, 63, 0, 0, nullptr, 0},
};
// Dword 1 is split in halves: the wake and power well requests lie below bit 16 and the sixteen
// mask bits above it. A value for this dword has to be built with both halves in mind.
constexpr Field MI_FORCE_WAKEUP_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Force Media-Slice0 Awake", 1, 0, 0, 0, nullptr, 0},
	{"Force Render Awake", 1, 1, 1, 0, nullptr, 0},
	{"Force Media-Slice1 Awake", 1, 2, 2, 0, nullptr, 0},
	{"Force Media-Slice2 Awake", 1, 3, 3, 0, nullptr, 0},
	{"Force Media-Slice3 Awake", 1, 4, 4, 0, nullptr, 0},
	{"HEVC Power Well Control", 1, 8, 8, 0, nullptr, 0},
	{"MFX Power Well Control", 1, 9, 9, 0, nullptr, 0},
	{"Mask Bits", 1, 31, 16, 0, nullptr, 0},
};
// The last two rows have a repeat step of 2, so offset and data alternate: offsets in dwords 1, 3,
// 5 and data in 2, 4, 6. Each register adds two dwords, so a load of n registers has 2n + 1 dwords
// and a length field of 2n - 1. One register gives 1, as in the table's header, and three give 5.
// The offset ends at bit 22, which makes 0x7ffffc the highest one.
constexpr Field MI_LOAD_REGISTER_IMM_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Byte Write Disables", 0, 11, 8, 0, nullptr, 0},
	{"Force Posted", 0, 12, 12, 0, nullptr, 0},
	{"MMIO Remap Enable", 0, 17, 17, 0, nullptr, 0},
	{"Add CS MMIO Start Offset", 0, 19, 19, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Register Offset", 1, 22, 2, 2, nullptr, 0},
	{"Data DWord", 2, 31, 0, 2, nullptr, 0},
};
// The bit decides whether bits 14:8 count at all. A nonzero index there with bit 15 clear still
// means the default.
constexpr Value MI_LOAD_REGISTER_MEM_v2[] = {{0x0, "default MOCS"}, {0x1, "use bits 14:8"}};
// The register is in dword 1 and the memory address in dwords 2 and 3, the same places as in
// MI_STORE_REGISTER_MEM, though the data flows the other way. The option bits are not shared: bit
// 21 is Async Mode Enable here and Predicate Enable there.
constexpr Field MI_LOAD_REGISTER_MEM_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Memory Object Control State", 0, 14, 8, 0, nullptr, 0},
	{"MOCS Enable", 0, 15, 15, 0, MI_LOAD_REGISTER_MEM_v2, 2},
	{"MMIO Remap Enable", 0, 17, 17, 0, nullptr, 0},
	{"Add CS MMIO Start Offset", 0, 19, 19, 0, nullptr, 0},
	{"Add Loop Variable", 0, 20, 20, 0, nullptr, 0},
	{"Async Mode Enable", 0, 21, 21, 0, nullptr, 0},
	{"Use Global GTT", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Register Address", 1, 22, 2, 0, nullptr, 0},
	{"Memory Address", 2, 63, 2, 0, nullptr, 0},
};
// Source and destination each have their own remap and offset bits, in the order source then
// destination: 16 and 17 for the remap, 18 and 19 for the offset. The operands keep that order
// too, with the source in dword 1, unlike MI_COPY_MEM_MEM, which puts the destination first.
constexpr Field MI_LOAD_REGISTER_REG_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"MMIO Remap Enable Source", 0, 16, 16, 0, nullptr, 0},
	{"MMIO Remap Enable Destination", 0, 17, 17, 0, nullptr, 0},
	{"Add CS MMIO Start Offset Source", 0, 18, 18, 0, nullptr, 0},
	{"Add CS MMIO Start Offset Destination", 0, 19, 19, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Source Register Address", 1, 22, 2, 0, nullptr, 0},
	{"Destination Register Address", 2, 22, 2, 0, nullptr, 0},
};
// The codes jump from 1 to 4, so planes C and D are 4 and 5 and not 2 and 3. Plane C in bits 21:19
// adds 0x00200000 to the header.
constexpr Value MI_LOAD_SCAN_LINES_EXCL_v1[] = {{0x0, "Display Plane A"}, {0x1, "Display Plane B"}, {0x4, "Display Plane C"}, {0x5, "Display Plane D"}};
constexpr Field MI_LOAD_SCAN_LINES_EXCL_fields[] = {
	{"DWord Length", 0, 5, 0, 0, nullptr, 0},
	{"Display (Plane) Select", 0, 21, 19, 0, MI_LOAD_SCAN_LINES_EXCL_v1, 4},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"End Scan Line Number", 1, 12, 0, 0, nullptr, 0},
	{"Start Scan Line Number", 1, 28, 16, 0, nullptr, 0},
};
// Uses the same codes as the exclusive command, including the jump from 1 to 4. The list is tied
// to field 2 because this command has one more field ahead of the plane select.
constexpr Value MI_LOAD_SCAN_LINES_INCL_v2[] = {{0x0, "Display Plane 1 A"}, {0x1, "Display Plane 1 B"}, {0x4, "Display Plane 1 C"}, {0x5, "Display Plane 1 D"}};
// Apart from the Scan Line Event Done Forward bits, the layout equals that of
// MI_LOAD_SCAN_LINES_EXCL. The two headers differ only in bit 23 (0x09000000 and 0x09800000),
// which belongs to the opcode, so the mask has to reach down to that bit to tell them apart.
constexpr Field MI_LOAD_SCAN_LINES_INCL_fields[] = {
	{"DWord Length", 0, 5, 0, 0, nullptr, 0},
	{"Scan Line Event Done Forward", 0, 18, 17, 0, nullptr, 0},
	{"Display (Plane) Select", 0, 21, 19, 0, MI_LOAD_SCAN_LINES_INCL_v2, 4},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"End Scan Line Number", 1, 12, 0, 0, nullptr, 0},
	{"Start Scan Line Number", 1, 28, 16, 0, nullptr, 0},
};
// The instruction row repeats every dword from dword 1 to the end of the command, so the length
// field is the number of instructions minus 1: the table's 0x0d000000 carries one, and 0x0d000003
// carries four in 5 dwords. How a single instruction splits into opcode and operands is given by
// alu_fields.
constexpr Field MI_MATH_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Instruction", 1, 31, 0, 1, nullptr, 0},
};
// The opcode and the command type are both 0, so a dword of zeros is a valid MI_NOOP. Bits 22:0
// are free for the identification number and its write enable and lie outside the mask: 0x00400123
// is still a no-op, with the number 0x123 and the enable in bit 22 set.
constexpr Field MI_NOOP_fields[] = {
	{"Identification Number", 0, 21, 0, 0, nullptr, 0},
	{"Identification Number Register Write Enable", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Only says what is compared. How the outcome is joined with the earlier predicate and what is
// loaded come from two further fields of the same dword.
constexpr Value MI_PREDICATE_v0[] = {{0x0, "TRUE"}, {0x1, "FALSE"}, {0x2, "SRCS_EQUAL"}, {0x3, "DELTAS_EQUAL"}};
// SET is 0, so a header with these bits clear replaces the earlier result and does not combine
// with it.
constexpr Value MI_PREDICATE_v1[] = {{0x0, "SET"}, {0x1, "AND"}, {0x2, "OR"}, {0x3, "XOR"}};
// Code 1 has no entry. The array position of LOAD is 1 while its code is 2, so a lookup must
// compare the codes and be ready to find none.
constexpr Value MI_PREDICATE_v2[] = {{0x0, "KEEP"}, {0x2, "LOAD"}, {0x3, "LOADINV"}};
// Three small fields are packed in the low byte with unused bits between them: compare in 1:0,
// combine in 4:3 and load in 7:6. Loading the result of a source comparison is 2 in the load field
// (0x80), SET (0) and SRCS_EQUAL (0x02), which makes the header 0x06000082.
constexpr Field MI_PREDICATE_fields[] = {
	{"Compare Operation", 0, 1, 0, 0, MI_PREDICATE_v0, 4},
	{"Combine Operation", 0, 4, 3, 0, MI_PREDICATE_v1, 4},
	{"Load Operation", 0, 7, 6, 0, MI_PREDICATE_v2, 3},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Has nothing but its identification, so the rows cover bits 31:23 alone. The array is still
// needed for the dump of the header's own parts, since the table entry holds a pointer and a count
// of 2.
constexpr Field MI_REPORT_HEAD_fields[] = {
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Two option bits share dword 1 with the address, which starts at bit 6 and is aligned to 64
// bytes. In 0x00002011 the address is 0x2000, with Use Global GTT in bit 0 and Core Mode Enable in
// bit 4. The GTT choice is in dword 1 here and not in bit 22 of the header. The length field has 6
// bits.
constexpr Field MI_REPORT_PERF_COUNT_fields[] = {
	{"DWord Length", 0, 5, 0, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Use Global GTT", 1, 0, 0, 0, nullptr, 0},
	{"Core Mode Enable", 1, 4, 4, 0, nullptr, 0},
	{"Memory Address", 1, 63, 6, 0, nullptr, 0},
	{"Report ID", 3, 31, 0, 0, nullptr, 0},
};
// Both codes are actions, so a clear bit asks for a restore and does not mean that nothing
// happens.
constexpr Value MI_RS_CONTEXT_v0[] = {{0x0, "Restore"}, {0x1, "Save"}};
// The choice sits in bit 0, below the mask, so 0x07800000 and 0x07800001 reach the same table
// entry.
constexpr Field MI_RS_CONTEXT_fields[] = {
	{"Resource Streamer Save", 0, 0, 0, 0, MI_RS_CONTEXT_v0, 2},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// As with the context command, 0 is a request of its own, to stop, and not the absence of one.
constexpr Value MI_RS_CONTROL_v0[] = {{0x0, "Stop"}, {0x1, "Start"}};
// Its header 0x03000000 and that of MI_REPORT_HEAD, 0x03800000, differ in bit 23 alone, the lowest
// bit of the opcode.
constexpr Field MI_RS_CONTROL_fields[] = {
	{"Resource Streamer Control", 0, 0, 0, 0, MI_RS_CONTROL_v0, 2},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Bit 0 of dword 1 is Core Mode Enable, not an address bit; the address takes bits 63:2 across
// dwords 1 and 2. Exactly one data dword follows in dword 3, which fits the table's length of 4,
// whereas MI_STORE_DATA_IMM can carry two.
constexpr Field MI_RS_STORE_DATA_IMM_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Core Mode Enable", 1, 0, 0, 0, nullptr, 0},
	{"Destination Address", 1, 63, 2, 0, nullptr, 0},
	{"Data DWord 0", 3, 31, 0, 0, nullptr, 0},
};
// The codes are not in engine order: VCS0 is 1 but VCS1 is 4, after BCS and VECS, and 5 has no
// entry. An engine's code has to be looked up, since adding an instance number to a base code
// gives wrong results.
constexpr Value MI_SEMAPHORE_SIGNAL_v1[] = {{0x0, "RCS"}, {0x1, "VCS0"}, {0x2, "BCS"}, {0x3, "VECS"}, {0x4, "VCS1"}, {0x6, "VCS2"}, {0x7, "VCS3"}, {0x8, "VCS4"}, {0x9, "VCS5"}, {0xa, "VCS6"}, {0xb, "VCS7"}, {0xc, "VECS1"}, {0xd, "VECS2"}, {0xe, "VECS3"}};
// The engine code fills bits 18:15, so VCS1, code 4, adds 0x00020000 to the header and gives
// 0x0d820000. Dword 1 is taken whole by the context ID.
constexpr Field MI_SEMAPHORE_SIGNAL_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Target Engine Select", 0, 18, 15, 0, MI_SEMAPHORE_SIGNAL_v1, 14},
	{"Post-Sync Operation", 0, 21, 21, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Target Context ID", 1, 31, 0, 0, nullptr, 0},
};
// SAD stands on the left of each comparison and SDD on the right. The order of the codes is the
// same as in MI_CONDITIONAL_BATCH_BUFFER_END, from greater-than at 0 to not-equal at 5.
constexpr Value MI_SEMAPHORE_WAIT_v1[] = {{0x0, "SAD_GREATER_THAN_SDD"}, {0x1, "SAD_GREATER_THAN_OR_EQUAL_SDD"}, {0x2, "SAD_LESS_THAN_SDD"}, {0x3, "SAD_LESS_THAN_OR_EQUAL_SDD"}, {0x4, "SAD_EQUAL_SDD"}, {0x5, "SAD_NOT_EQUAL_SDD"}};
// The entries are listed with 1 ahead of 0. A name is therefore found by comparing the code; using
// the code as an array index would swap the two modes.
constexpr Value MI_SEMAPHORE_WAIT_v2[] = {{0x1, "Polling Mode"}, {0x0, "Signal Mode"}};
// Zero is the per-process space, the same sense as in MI_ATOMIC, and both commands keep the choice
// in bit 22.
constexpr Value MI_SEMAPHORE_WAIT_v4[] = {{0x0, "Per Process Graphics Address"}, {0x1, "Global Graphics Address"}};
// The header 0x0e409002 shows how the options combine: bit 22 for a global address, bit 15 for
// polling, code 1 in bits 14:12 for greater-than-or-equal, and a length field of 2 for 4 dwords.
// The token number in dword 4 exists only in the longer form with a length field of 3, so its row
// must not be read when the command has the default length.
constexpr Field MI_SEMAPHORE_WAIT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Compare Operation", 0, 14, 12, 0, MI_SEMAPHORE_WAIT_v1, 6},
	{"Wait Mode", 0, 15, 15, 0, MI_SEMAPHORE_WAIT_v2, 2},
	{"Register Poll Mode", 0, 16, 16, 0, nullptr, 0},
	{"Memory Type", 0, 22, 22, 0, MI_SEMAPHORE_WAIT_v4, 2},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Semaphore Data Dword", 1, 31, 0, 0, nullptr, 0},
	{"Semaphore Address", 2, 63, 2, 0, nullptr, 0},
	{"Wait Token Number", 4, 9, 5, 0, nullptr, 0},
};
// Tells which kind of application the number in bits 6:0 belongs to, so the same number can occur
// once for each kind.
constexpr Value MI_SET_APPID_v1[] = {{0x0, "DISPLAY_APP"}, {0x1, "TRANSCODE_APP"}};
// Number and type fill the low byte together: 0x07000085 is application 5 of type TRANSCODE_APP.
// Taking the whole byte as the number would give 133.
constexpr Field MI_SET_APPID_fields[] = {
	{"Protected Memory Application ID", 0, 6, 0, 0, nullptr, 0},
	{"Protected Memory Application ID Type", 0, 7, 7, 0, MI_SET_APPID_v1, 2},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// The context address is a single dword from bit 12 up, so it is below 4 GiB and aligned to 4 KiB,
// and the flags use the bits that this alignment leaves free. An address of 0x00100000 with bit 8
// set and Restore Inhibit is written as 0x00100101.
constexpr Field MI_SET_CONTEXT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Restore Inhibit", 1, 0, 0, 0, nullptr, 0},
	{"Force Restore", 1, 1, 1, 0, nullptr, 0},
	{"Resource Streamer State Restore Enable", 1, 2, 2, 0, nullptr, 0},
	{"Resource Streamer State Save Enable", 1, 3, 3, 0, nullptr, 0},
	{"Core Mode Enable", 1, 4, 4, 0, nullptr, 0},
	{"Reserved, Must be 1", 1, 8, 8, 0, nullptr, 0},
	{"Logical Context Address", 1, 31, 12, 0, nullptr, 0},
};
// The useful codes are 0 to 4, and the unconditional one is 0xf, with nothing listed between. The
// first four conditions differ in two ways, in which result they look at and in whether it must be
// clear or set.
constexpr Value MI_SET_PREDICATE_v0[] = {{0x0, "NOOP Never"}, {0x1, "NOOP on Result2 clear"}, {0x2, "NOOP on Result2 set"}, {0x3, "NOOP on Result clear"}, {0x4, "NOOP on Result set"}, {0xf, "NOOP Always"}};
// The field fills the lowest four bits, so 0x0080000f turns the following commands into no-ops
// always and 0x00800000 ends that state.
constexpr Field MI_SET_PREDICATE_fields[] = {
	{"PREDICATE ENABLE", 0, 3, 0, 0, MI_SET_PREDICATE_v0, 6},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// The immediate data is described as 64 bits from dword 3, but the table's default of 4 dwords
// holds only its low half. The full value needs 5 dwords and a length field of 3, and a qword
// store also sets bit 21, as in 0x10200003. The length has 10 bits, which ends it just below the
// option in bit 10. Bit 0 of dword 1 is a mode bit and must be kept out of the address.
constexpr Field MI_STORE_DATA_IMM_fields[] = {
	{"DWord Length", 0, 9, 0, 0, nullptr, 0},
	{"Force Write Completion Check", 0, 10, 10, 0, nullptr, 0},
	{"Memory Object Control State", 0, 19, 13, 0, nullptr, 0},
	{"MOCS Enable", 0, 20, 20, 0, nullptr, 0},
	{"Store Qword", 0, 21, 21, 0, nullptr, 0},
	{"Use Global GTT", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Core Mode Enable", 1, 0, 0, 0, nullptr, 0},
	{"Address", 1, 47, 2, 0, nullptr, 0},
	{"Immediate Data", 3, 63, 0, 0, nullptr, 0},
};
// There is no full address, only an offset in bits 11:2, so the target lies within 4 KiB and on a
// dword boundary, 0xffc at most. Data DWord 1 sits past the default 3 dwords and is there only
// when the length field is at least 2.
constexpr Field MI_STORE_DATA_INDEX_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Use Per-Process Hardware Status Page", 0, 21, 21, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Offset", 1, 11, 2, 0, nullptr, 0},
	{"Data DWord 0", 2, 31, 0, 0, nullptr, 0},
	{"Data DWord 1", 3, 31, 0, 0, nullptr, 0},
};
// Register and memory address keep the places they have in MI_LOAD_REGISTER_MEM. Bit 21 makes the
// store depend on the predicate, so 0x12200002 is the predicated form of the table's header.
constexpr Field MI_STORE_REGISTER_MEM_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"MMIO Remap Enable", 0, 17, 17, 0, nullptr, 0},
	{"Add CS MMIO Start Offset", 0, 19, 19, 0, nullptr, 0},
	{"Predicate Enable", 0, 21, 21, 0, nullptr, 0},
	{"Use Global GTT", 0, 22, 22, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Register Address", 1, 22, 2, 0, nullptr, 0},
	{"Memory Address", 2, 63, 2, 0, nullptr, 0},
};
// The single option lies in bit 0, under the mask, so the same entry serves for switching it on
// and off.
constexpr Field MI_SUSPEND_FLUSH_fields[] = {
	{"Suspend Flush", 0, 0, 0, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// The patch lists follow a rule: the code is 0x1f plus the number of control points, from 0x20 for
// 1 to 0x3f for 32. The codes 0, 0x15 and 0x17 to 0x1f have no entry. The length 53 is 20 for 0x1
// to 0x14, one for 0x16 and 32 patch lists.
constexpr Value MI_TOPOLOGY_FILTER_v0[] = {{0x1, "POINTLIST"}, {0x2, "LINELIST"}, {0x3, "LINESTRIP"}, {0x4, "TRILIST"}, {0x5, "TRISTRIP"}, {0x6, "TRIFAN"}, {0x7, "QUADLIST"}, {0x8, "QUADSTRIP"}, {0x9, "LINELIST_ADJ"}, {0xa, "LINESTRIP_ADJ"}, {0xb, "TRILIST_ADJ"}, {0xc, "TRISTRIP_ADJ"}, {0xd, "TRISTRIP_REVERSE"}, {0xe, "POLYGON"}, {0xf, "RECTLIST"}, {0x10, "LINELOOP"}, {0x11, "POINTLIST _BF"}, {0x12, "LINESTRIP_CONT"}, {0x13, "LINESTRIP_BF"}, {0x14, "LINESTRIP_CONT_BF"}, {0x16, "TRIFAN_NOSTIPPLE"}, {0x20, "PATCHLIST_1"}, {0x21, "PATCHLIST_2"}, {0x22, "PATCHLIST_3"}, {0x23, "PATCHLIST_4"}, {0x24, "PATCHLIST_5"}, {0x25, "PATCHLIST_6"}, {0x26, "PATCHLIST_7"}, {0x27, "PATCHLIST_8"}, {0x28, "PATCHLIST_9"}, {0x29, "PATCHLIST_10"}, {0x2a, "PATCHLIST_11"}, {0x2b, "PATCHLIST_12"}, {0x2c, "PATCHLIST_13"}, {0x2d, "PATCHLIST_14"}, {0x2e, "PATCHLIST_15"}, {0x2f, "PATCHLIST_16"}, {0x30, "PATCHLIST_17"}, {0x31, "PATCHLIST_18"}, {0x32, "PATCHLIST_19"}, {0x33, "PATCHLIST_20"}, {0x34, "PATCHLIST_21"}, {0x35, "PATCHLIST_22"}, {0x36, "PATCHLIST_23"}, {0x37, "PATCHLIST_24"}, {0x38, "PATCHLIST_25"}, {0x39, "PATCHLIST_26"}, {0x3a, "PATCHLIST_27"}, {0x3b, "PATCHLIST_28"}, {0x3c, "PATCHLIST_29"}, {0x3d, "PATCHLIST_30"}, {0x3e, "PATCHLIST_31"}, {0x3f, "PATCHLIST_32"}};
// The filter needs six bits to reach the last patch list code, 0x3f, and takes the bottom of the
// header, clear of the identifying bits.
constexpr Field MI_TOPOLOGY_FILTER_fields[] = {
	{"Topology Filter Value", 0, 5, 0, 0, MI_TOPOLOGY_FILTER_v0, 53},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Has the same two rows as MI_REPORT_HEAD, because the command has no operand at all and is wholly
// described by its opcode, 2 in bits 28:23.
constexpr Field MI_USER_INTERRUPT_fields[] = {
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Each event has a bit of its own, so several may be set in one header. The bits do not follow the
// plane numbers: the flip bits of planes 1 to 6 are 1, 9, 15, 2, 10 and 20. A bit for a plane has
// to be taken from the rows and cannot be computed from the number.
constexpr Field MI_WAIT_FOR_EVENT_fields[] = {
	{"Display Plnae 1 A Scan Line Wait Enable", 0, 0, 0, 0, nullptr, 0},
	{"Display Plane 1 Flip Pending Wait Enable", 0, 1, 1, 0, nullptr, 0},
	{"Display Plane 4 Flip Pending Wait Enable", 0, 2, 2, 0, nullptr, 0},
	{"Display Plane 1 A Vertical Blank Wait Enable", 0, 3, 3, 0, nullptr, 0},
	{"Display Plane 7 Flip Pending Wait Enable", 0, 6, 6, 0, nullptr, 0},
	{"Display Plane 8 Flip Pending Wait Enable", 0, 7, 7, 0, nullptr, 0},
	{"Display Plane 1 B Scan Line Wait Enable", 0, 8, 8, 0, nullptr, 0},
	{"Display Plane 2 Flip Pending Wait Enable", 0, 9, 9, 0, nullptr, 0},
	{"Display Plane 5 Flip Pending Wait Enable", 0, 10, 10, 0, nullptr, 0},
	{"Display Plane 1 B Vertical Blank Wait Enable", 0, 11, 11, 0, nullptr, 0},
	{"Display Plane 1 C Scan Line Wait Enable", 0, 14, 14, 0, nullptr, 0},
	{"Display Plane 3 Flip Pending Wait Enable", 0, 15, 15, 0, nullptr, 0},
	{"Display Plane 9 Flip Pending Wait Enable", 0, 16, 16, 0, nullptr, 0},
	{"Display Plane 10 Flip Pending Wait Enable", 0, 17, 17, 0, nullptr, 0},
	{"Display Plane 11 Flip Pending Wait Enable", 0, 18, 18, 0, nullptr, 0},
	{"Display Plane 12 Flip Pending Wait Enable", 0, 19, 19, 0, nullptr, 0},
	{"Display Plane 6 Flip Pending Wait Enable", 0, 20, 20, 0, nullptr, 0},
	{"Display Plane 1 C Vertical Blank Wait Enable", 0, 21, 21, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// In contrast to MI_WAIT_FOR_EVENT the events are in three multi-bit fields, of 6, 3 and 3 bits,
// so testing single bits in the manner of the older layout would misread them.
constexpr Field MI_WAIT_FOR_EVENT_2_fields[] = {
	{"Display Plane Flip Pending Wait Enable", 0, 5, 0, 0, nullptr, 0},
	{"Display Pipe Vertical Blank Wait Enable", 0, 10, 8, 0, nullptr, 0},
	{"Display Pipe Scan Line Wait Enable", 0, 14, 12, 0, nullptr, 0},
	{"MI Command Opcode", 0, 28, 23, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
};
// Depth codes differ between the blits. Here 32bpp is 2, whereas XY_SRC_COPY_BLT and XY_COLOR_BLT
// use 3 for it, and 3 here is 64bpp. The place differs too: bits 21:19 of the header and not bits
// 26:24 of dword 1.
constexpr Value XY_BLOCK_COPY_BLT_v1[] = {{0x0, "8bpp"}, {0x1, "16bpp"}, {0x2, "32bpp"}, {0x3, "64bpp"}, {0x4, "96bpp"}, {0x5, "128bpp"}};
// Only two of the four codes that bits 31:30 can hold have a name, so a lookup may find nothing
// for 2 or 3.
constexpr Value XY_BLOCK_COPY_BLT_v6[] = {{0x0, "LINEAR"}, {0x1, "Y (Tile-Y)"}};
// Serves the source side in dword 8. Source and destination have separate tiling fields, so one
// copy can change the layout from linear to Y or back.
constexpr Value XY_BLOCK_COPY_BLT_v18[] = {{0x0, "LINEAR"}, {0x1, "Y"}};
// The destination fills dwords 1 to 6 and the source 7 to 11. Corners pack X in the low and Y in
// the high half, so X 16, Y 2 is 0x00020010. Only the destination has a second corner; the source
// has just a starting point, and its extent follows from the size of the destination. Both base
// addresses are two dwords long, at 4 and at 9.
constexpr Field XY_BLOCK_COPY_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Color Depth", 0, 21, 19, 0, XY_BLOCK_COPY_BLT_v1, 6},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Destination Pitch", 1, 17, 0, 0, nullptr, 0},
	{"Destination MOCS", 1, 27, 21, 0, nullptr, 0},
	{"Destination Tiling", 1, 31, 30, 0, XY_BLOCK_COPY_BLT_v6, 2},
	{"Destination X1", 2, 15, 0, 0, nullptr, 0},
	{"Destination Y1", 2, 31, 16, 0, nullptr, 0},
	{"Destination X2", 3, 15, 0, 0, nullptr, 0},
	{"Destination Y2", 3, 31, 16, 0, nullptr, 0},
	{"Destination Base Address", 4, 63, 0, 0, nullptr, 0},
	{"Destination X Offset", 6, 13, 0, 0, nullptr, 0},
	{"Destination Y Offset", 6, 29, 16, 0, nullptr, 0},
	{"Source X1", 7, 15, 0, 0, nullptr, 0},
	{"Source Y1", 7, 31, 16, 0, nullptr, 0},
	{"Source Pitch", 8, 17, 0, 0, nullptr, 0},
	{"Source MOCS", 8, 27, 21, 0, nullptr, 0},
	{"Source Tiling", 8, 31, 30, 0, XY_BLOCK_COPY_BLT_v18, 2},
	{"Source Base Address", 9, 63, 0, 0, nullptr, 0},
	{"Source X Offset", 11, 13, 0, 0, nullptr, 0},
	{"Source Y Offset", 11, 29, 16, 0, nullptr, 0},
};
// The raster operation has a single listed code, the one for a plain fill. A field can hold
// others, which then have no name here.
constexpr Value XY_COLOR_BLT_v6[] = {{0xf0, "pattern (solid colour) copy"}};
// These are the codes of the older depth field: 1 and 2 are both 16-bit formats, told apart by
// their channel layout, and 32bpp is 3.
constexpr Value XY_COLOR_BLT_v7[] = {{0x0, "8bpp"}, {0x1, "565"}, {0x2, "1555"}, {0x3, "32bpp"}};
// A fill without a source. Dword 1 gathers pitch, raster operation and depth: 0x03f00100 is 32bpp,
// operation 0xf0 and a pitch field of 0x100. The corners are single 32-bit rows here, with X and Y
// still to be split by the reader. The byte mask in bits 21:20 lies just under the mask
// 0xffc00000, so 0x54300005 is identified like the table's 0x54000005.
constexpr Field XY_COLOR_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Tiling Enable", 0, 11, 11, 0, nullptr, 0},
	{"32bpp Byte Mask", 0, 21, 20, 0, nullptr, 0},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Destination Pitch", 1, 15, 0, 0, nullptr, 0},
	{"Raster Operation", 1, 23, 16, 0, XY_COLOR_BLT_v6, 1},
	{"Color Depth", 1, 26, 24, 0, XY_COLOR_BLT_v7, 4},
	{"Clipping Enabled", 1, 30, 30, 0, nullptr, 0},
	{"Destination X1 / Y1", 2, 31, 0, 0, nullptr, 0},
	{"Destination X2 / Y2", 3, 31, 0, 0, nullptr, 0},
	{"Destination Base Address", 4, 63, 0, 0, nullptr, 0},
	{"Solid Pattern Color", 6, 31, 0, 0, nullptr, 0},
};
// Describes bit 20, the destination side, which comes below the source bit although the source
// address comes first in the dwords that follow.
constexpr Value XY_CTRL_SURF_COPY_BLT_v2[] = {{0x0, "indirect"}, {0x1, "direct"}};
// The same two codes for the source in bit 21, kept apart so that each field points to its own
// list.
constexpr Value XY_CTRL_SURF_COPY_BLT_v3[] = {{0x0, "indirect"}, {0x1, "direct"}};
// Both address rows take in two whole dwords, and their names warn that MOCS shares the upper one.
// Bits 31:25 of dword 2 are bits 63:57 of the combined value, so these seven bits must be cut off
// to get the address; the same holds for dword 4 and the destination.
constexpr Field XY_CTRL_SURF_COPY_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"CCS Size", 0, 17, 8, 0, nullptr, 0},
	{"Destination Access Type", 0, 20, 20, 0, XY_CTRL_SURF_COPY_BLT_v2, 2},
	{"Source Access Type", 0, 21, 21, 0, XY_CTRL_SURF_COPY_BLT_v3, 2},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Source Address (+MOCS in DW2 31:25)", 1, 63, 0, 0, nullptr, 0},
	{"Destination Address (+MOCS in DW4 31:25)", 3, 63, 0, 0, nullptr, 0},
};
// Same codes as in XY_BLOCK_COPY_BLT, so 32bpp is 2. They reach 128bpp, which is why the fill
// colour below needs four dwords.
constexpr Value XY_FAST_COLOR_BLT_v1[] = {{0x0, "8bpp"}, {0x1, "16bpp"}, {0x2, "32bpp"}, {0x3, "64bpp"}, {0x4, "96bpp"}, {0x5, "128bpp"}};
// As in the block copy, 0 is linear and 1 is Y, and the upper two codes of the field have no name.
constexpr Value XY_FAST_COLOR_BLT_v5[] = {{0x0, "LINEAR"}, {0x1, "Y"}};
// The colour is one row of 128 bits, starting at dword 7 and ending with dword 10, the last of the
// 11 that the table gives for the command. Unlike in XY_COLOR_BLT, the corners are split into X
// and Y, and there is no raster operation.
constexpr Field XY_FAST_COLOR_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Color Depth", 0, 21, 19, 0, XY_FAST_COLOR_BLT_v1, 6},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Destination Pitch", 1, 17, 0, 0, nullptr, 0},
	{"Destination Tiling", 1, 31, 30, 0, XY_FAST_COLOR_BLT_v5, 2},
	{"Destination X1", 2, 15, 0, 0, nullptr, 0},
	{"Destination Y1", 2, 31, 16, 0, nullptr, 0},
	{"Destination X2", 3, 15, 0, 0, nullptr, 0},
	{"Destination Y2", 3, 31, 16, 0, nullptr, 0},
	{"Destination Base Address", 4, 63, 0, 0, nullptr, 0},
	{"Destination X Offset", 6, 13, 0, 0, nullptr, 0},
	{"Destination Y Offset", 6, 29, 16, 0, nullptr, 0},
	{"Fill Color[0..3]", 7, 127, 0, 0, nullptr, 0},
};
// Here all four codes of the two-bit field are named, and they mean other things than in the block
// copy: 1 is X and Y-major is 2.
constexpr Value XY_FAST_COPY_BLT_v1[] = {{0x0, "linear"}, {0x1, "X"}, {0x2, "Y-major"}, {0x3, "Tile64"}};
// One encoding is listed and the entry itself says that the rest are unconfirmed, so a depth
// without a name is to be expected and is not proof of a bad command.
constexpr Value XY_FAST_COPY_BLT_v6[] = {{0x3, "32bpp (other encodings unconfirmed)"}};
// Tiling is spread over two dwords: the two-bit codes are in the header, at 14:13 for the
// destination and 21:20 for the source, and the Tile4 bits are 30 and 31 of dword 1. The source
// tiling has no list of its own. The source follows from dword 6 in the order corner, pitch,
// address, without a second corner.
constexpr Field XY_FAST_COPY_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Destination Tiling", 0, 14, 13, 0, XY_FAST_COPY_BLT_v1, 4},
	{"Source Tiling", 0, 21, 20, 0, nullptr, 0},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Destination Pitch", 1, 15, 0, 0, nullptr, 0},
	{"Color Depth", 1, 26, 24, 0, XY_FAST_COPY_BLT_v6, 1},
	{"Destination Tile4", 1, 30, 30, 0, nullptr, 0},
	{"Source Tile4", 1, 31, 31, 0, nullptr, 0},
	{"Destination X1", 2, 15, 0, 0, nullptr, 0},
	{"Destination Y1", 2, 31, 16, 0, nullptr, 0},
	{"Destination X2", 3, 15, 0, 0, nullptr, 0},
	{"Destination Y2", 3, 31, 16, 0, nullptr, 0},
	{"Destination Address", 4, 63, 0, 0, nullptr, 0},
	{"Source X1", 6, 15, 0, 0, nullptr, 0},
	{"Source Y1", 6, 31, 16, 0, nullptr, 0},
	{"Source Pitch", 7, 15, 0, 0, nullptr, 0},
	{"Source Address", 8, 63, 0, 0, nullptr, 0},
};
// Everything after the header is one opaque row, and it covers dwords 1 and 2 only, while the
// command has 7 dwords by default and may vary. The rows are therefore no guide to the command's
// size; the length field is.
constexpr Field XY_MONO_SRC_COPY_IMM_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"(body)", 1, 63, 0, 0, nullptr, 0},
};
// The same four codes as in XY_COLOR_BLT, where the field is one bit wider.
constexpr Value XY_SETUP_BLT_v7[] = {{0x0, "8bpp"}, {0x1, "565"}, {0x2, "1555"}, {0x3, "32bpp"}};
// Prepares state and has no rectangle to draw, only a clip rectangle, held as one 64-bit row in
// dwords 2 and 3. The destination and pattern addresses are one dword each, in contrast to the
// two-dword addresses of XY_COLOR_BLT and XY_SRC_COPY_BLT, so the offsets of those commands do not
// carry over.
constexpr Field XY_SETUP_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Tiling Enable", 0, 11, 11, 0, nullptr, 0},
	{"32bpp Byte Mask", 0, 21, 20, 0, nullptr, 0},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Destination Pitch", 1, 15, 0, 0, nullptr, 0},
	{"Raster Operation", 1, 23, 16, 0, nullptr, 0},
	{"Color Depth", 1, 25, 24, 0, XY_SETUP_BLT_v7, 4},
	{"Mono Source Transparency Mode", 1, 28, 28, 0, nullptr, 0},
	{"Clipping Enabled", 1, 30, 30, 0, nullptr, 0},
	{"ClipRect X1/Y1, X2/Y2", 2, 63, 0, 0, nullptr, 0},
	{"Destination Base Address", 4, 31, 0, 0, nullptr, 0},
	{"Background Color", 5, 31, 0, 0, nullptr, 0},
	{"Foreground Color", 6, 31, 0, 0, nullptr, 0},
	{"Pattern Base Address", 7, 31, 0, 0, nullptr, 0},
};
// 0xcc takes the source as it is, the counterpart of 0xf0 in XY_COLOR_BLT, which takes the
// pattern. Other operations have no entry.
constexpr Value XY_SRC_COPY_BLT_v7[] = {{0xcc, "source copy"}};
// Follows XY_COLOR_BLT and not the block copy, so 3 is 32bpp. A depth code must be read with the
// list of its own command.
constexpr Value XY_SRC_COPY_BLT_v8[] = {{0x0, "8bpp"}, {0x1, "565"}, {0x2, "1555"}, {0x3, "32bpp"}};
// Tiling is one bit for each side, 11 for the destination and 15 for the source, with no choice of
// format. The dword 1 value 0x03cc0100 is a plain 32bpp copy with a pitch field of 0x100. The
// destination ends at dword 5, and then come source corner, pitch and address in dwords 6, 7 and 8
// to 9, which makes 10 dwords and a length field of 8.
constexpr Field XY_SRC_COPY_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Destination Tiling Enable", 0, 11, 11, 0, nullptr, 0},
	{"Source Tiling Enable", 0, 15, 15, 0, nullptr, 0},
	{"32bpp Byte Mask", 0, 21, 20, 0, nullptr, 0},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Destination Pitch", 1, 15, 0, 0, nullptr, 0},
	{"Raster Operation", 1, 23, 16, 0, XY_SRC_COPY_BLT_v7, 1},
	{"Color Depth", 1, 26, 24, 0, XY_SRC_COPY_BLT_v8, 4},
	{"Clipping Enabled", 1, 30, 30, 0, nullptr, 0},
	{"Destination X1", 2, 15, 0, 0, nullptr, 0},
	{"Destination Y1", 2, 31, 16, 0, nullptr, 0},
	{"Destination X2", 3, 15, 0, 0, nullptr, 0},
	{"Destination Y2", 3, 31, 16, 0, nullptr, 0},
	{"Destination Base Address", 4, 63, 0, 0, nullptr, 0},
	{"Source X1", 6, 15, 0, 0, nullptr, 0},
	{"Source Y1", 6, 31, 16, 0, nullptr, 0},
	{"Source Pitch", 7, 15, 0, 0, nullptr, 0},
	{"Source Base Address", 8, 63, 0, 0, nullptr, 0},
};
// The packing tells how the glyph bits that follow are laid out, so it has to be known before
// dword 3 and later can be read.
constexpr Value XY_TEXT_IMMEDIATE_BLT_v2[] = {{0x0, "bit packed"}, {0x1, "byte packed"}};
// The glyph row repeats every dword from dword 3. The table's 3 dwords are thus the command
// without any glyph data, and n dwords of glyphs make the length field n + 1: four of them give 7
// dwords and a field of 5. Colours and the destination address have no place here, in contrast to
// XY_SETUP_BLT, which has both.
constexpr Field XY_TEXT_IMMEDIATE_BLT_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"Tiling Enable", 0, 11, 11, 0, nullptr, 0},
	{"Packing", 0, 16, 16, 0, XY_TEXT_IMMEDIATE_BLT_v2, 2},
	{"32bpp Byte Mask", 0, 21, 20, 0, nullptr, 0},
	{"Opcode", 0, 28, 22, 0, nullptr, 0},
	{"Client", 0, 31, 29, 0, nullptr, 0},
	{"Destination X1 / Y1", 1, 31, 0, 0, nullptr, 0},
	{"Destination X2 / Y2", 2, 31, 0, 0, nullptr, 0},
	{"Immediate glyph data", 3, 31, 0, 1, nullptr, 0},
};
// Bit 12 of the header, and so one of the few options outside dword 1. It concerns the post-sync
// write chosen there.
constexpr Value PIPE_CONTROL_v3[] = {{0x0, "default MOCS"}, {0x1, "command-buffer-cache MOCS"}};
// Codes 1 to 3 write something to memory and so need the address in dwords 2 and 3; only code 1
// also uses the immediate data in dwords 4 and 5.
constexpr Value PIPE_CONTROL_v21[] = {{0x0, "No Write"}, {0x1, "Write Immediate Data"}, {0x2, "Write PS Depth Count"}, {0x3, "Write Timestamp"}};
// A second kind of post-sync action, with a bit of its own in 23 and not a further code of the
// field in bits 15:14.
constexpr Value PIPE_CONTROL_v29[] = {{0x0, "No LRI Operation"}, {0x1, "MMIO Write Immediate Data"}};
// Zero is PPGTT, as in MI_FLUSH_DW, but the bit is 24 of dword 1 here and 2 of dword 1 there.
constexpr Value PIPE_CONTROL_v30[] = {{0x0, "PPGTT"}, {0x1, "GGTT"}};
// The identification is split into four rows (type, subtype, opcode, sub-opcode), which the 16-bit
// mask covers together; MI commands have a single opcode row. Nearly all options are in dword 1:
// 0x01104000 is a command streamer stall (bit 20) with an immediate write (1 in bits 15:14) to a
// GGTT address (bit 24). Bit 6 has no row. The address ends at bit 47, so the upper half of dword
// 3 is not part of it.
constexpr Field PIPE_CONTROL_fields[] = {
	{"DWord Length", 0, 7, 0, 0, nullptr, 0},
	{"HDC Pipeline Flush Enable", 0, 9, 9, 0, nullptr, 0},
	{"L3 Read Only Cache Invalidation Enable", 0, 10, 10, 0, nullptr, 0},
	{"Post-Sync L3 Cacheability Control", 0, 12, 12, 0, PIPE_CONTROL_v3, 2},
	{"3D Command Sub Opcode", 0, 23, 16, 0, nullptr, 0},
	{"3D Command Opcode", 0, 26, 24, 0, nullptr, 0},
	{"Command SubType", 0, 28, 27, 0, nullptr, 0},
	{"Command Type", 0, 31, 29, 0, nullptr, 0},
	{"Depth Cache Flush Enable", 1, 0, 0, 0, nullptr, 0},
	{"Stall At Pixel Scoreboard", 1, 1, 1, 0, nullptr, 0},
	{"State Cache Invalidation Enable", 1, 2, 2, 0, nullptr, 0},
	{"Constant Cache Invalidation Enable", 1, 3, 3, 0, nullptr, 0},
	{"VF Cache Invalidation Enable", 1, 4, 4, 0, nullptr, 0},
	{"DC Flush Enable", 1, 5, 5, 0, nullptr, 0},
	{"Pipe Control Flush Enable", 1, 7, 7, 0, nullptr, 0},
	{"Notify Enable", 1, 8, 8, 0, nullptr, 0},
	{"Indirect State Pointers Disable", 1, 9, 9, 0, nullptr, 0},
	{"Texture Cache Invalidation Enable", 1, 10, 10, 0, nullptr, 0},
	{"Instruction Cache Invalidate Enable", 1, 11, 11, 0, nullptr, 0},
	{"Render Target Cache Flush Enable", 1, 12, 12, 0, nullptr, 0},
	{"Depth Stall Enable", 1, 13, 13, 0, nullptr, 0},
	{"Post Sync Operation", 1, 15, 14, 0, PIPE_CONTROL_v21, 4},
	{"Generic Media State Clear", 1, 16, 16, 0, nullptr, 0},
	{"PSD Sync Enable", 1, 17, 17, 0, nullptr, 0},
	{"TLB Invalidate", 1, 18, 18, 0, nullptr, 0},
	{"Global Snapshot Count Reset", 1, 19, 19, 0, nullptr, 0},
	{"Command Streamer Stall Enable", 1, 20, 20, 0, nullptr, 0},
	{"Store Data Index", 1, 21, 21, 0, nullptr, 0},
	{"Protected Memory Enable", 1, 22, 22, 0, nullptr, 0},
	{"LRI Post Sync Operation", 1, 23, 23, 0, PIPE_CONTROL_v29, 2},
	{"Destination Address Type", 1, 24, 24, 0, PIPE_CONTROL_v30, 2},
	{"AMFS Flush Enable", 1, 25, 25, 0, nullptr, 0},
	{"Flush LLC", 1, 26, 26, 0, nullptr, 0},
	{"Protected Memory Disable", 1, 27, 27, 0, nullptr, 0},
	{"Tile Cache Flush Enable", 1, 28, 28, 0, nullptr, 0},
	{"Command Cache Invalidate Enable", 1, 29, 29, 0, nullptr, 0},
	{"Address", 2, 47, 2, 0, nullptr, 0},
	{"Immediate Data", 4, 63, 0, 0, nullptr, 0},
};
// Registers are 0x0 to 0xf, the two inputs 0x20 and 0x21, and the results 0x31 to 0x33. The wide
// gaps mean that the code is not the array position from SRCA on: SRCA is entry 16.
constexpr Value alu_v0[] = {{0x0, "REG0"}, {0x1, "REG1"}, {0x2, "REG2"}, {0x3, "REG3"}, {0x4, "REG4"}, {0x5, "REG5"}, {0x6, "REG6"}, {0x7, "REG7"}, {0x8, "REG8"}, {0x9, "REG9"}, {0xa, "REG10"}, {0xb, "REG11"}, {0xc, "REG12"}, {0xd, "REG13"}, {0xe, "REG14"}, {0xf, "REG15"}, {0x20, "SRCA"}, {0x21, "SRCB"}, {0x31, "ACCU"}, {0x32, "ZF"}, {0x33, "CF"}};
// The same 21 names as for operand 2. The lists are separate arrays, so a change to the operand
// codes has to be made in both.
constexpr Value alu_v1[] = {{0x0, "REG0"}, {0x1, "REG1"}, {0x2, "REG2"}, {0x3, "REG3"}, {0x4, "REG4"}, {0x5, "REG5"}, {0x6, "REG6"}, {0x7, "REG7"}, {0x8, "REG8"}, {0x9, "REG9"}, {0xa, "REG10"}, {0xb, "REG11"}, {0xc, "REG12"}, {0xd, "REG13"}, {0xe, "REG14"}, {0xf, "REG15"}, {0x20, "SRCA"}, {0x21, "SRCB"}, {0x31, "ACCU"}, {0x32, "ZF"}, {0x33, "CF"}};
// Opcodes with bit 0x400 set are the inverted partners: LOAD 0x80 and LOADINV 0x480, STORE 0x180
// and STOREINV 0x580, and likewise LOAD0 and LOAD1.
constexpr Value alu_v2[] = {{0x0, "NOOP"}, {0x80, "LOAD"}, {0x480, "LOADINV"}, {0x81, "LOAD0"}, {0x481, "LOAD1"}, {0x100, "ADD"}, {0x101, "SUB"}, {0x102, "AND"}, {0x103, "OR"}, {0x104, "XOR"}, {0x180, "STORE"}, {0x580, "STOREINV"}};
// Describes one instruction dword of MI_MATH, so dword 0 here is the instruction itself and not
// the command header. Operand 1 lies above operand 2. Loading REG0 into SRCA is 0x80 in bits
// 31:20, 0x20 in bits 19:10 and 0 in bits 9:0, which makes 0x08008000; storing ACCU to REG2 is
// 0x18000831.
constexpr Field alu_fields[] = {
	{"Operand 2", 0, 9, 0, 0, alu_v0, 21},
	{"Operand 1", 0, 19, 10, 0, alu_v1, 21},
	{"ALU Opcode", 0, 31, 20, 0, alu_v2, 12},
};

} // namespace Data

// Each row reads: name, header, mask, length bits, default dwords, length class, engines, handler,
// fields, field count. The mask keeps the identifying bits: 31:23 for MI, 31:22 for blits, 31:16
// for render commands; bits 31:29 differ between these groups, so they cannot collide. The length
// field usually counts the dwords minus 2: XY_SRC_COPY_BLT has 8 for 10. FIXED rows have no length
// bits and one dword. Rows are not sorted by header, which rules out a binary search. Field counts
// must equal the array sizes, and nullptr goes with 0.
constexpr Command all_commands[] = {
	{"MI_ARB_CHECK", 0x02800000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::ACCEPT, Data::MI_ARB_CHECK_fields, 4},
	{"MI_ARB_ON_OFF", 0x04000001, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::ACCEPT, Data::MI_ARB_ON_OFF_fields, 4},
	{"MI_ATOMIC", 0x17800001, 0xff800000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER | ENGINE_BLITTER, Handler::ATOMIC, Data::MI_ATOMIC_fields, 19},
	{"MI_BATCH_BUFFER_END", 0x05000000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::BATCH_BUFFER_END, Data::MI_BATCH_BUFFER_END_fields, 3},
	{"MI_BATCH_BUFFER_START", 0x18800001, 0xff800000, 8, 3, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::BATCH_BUFFER_START, Data::MI_BATCH_BUFFER_START_fields, 13},
	{"MI_CLFLUSH", 0x13800001, 0xff800000, 10, 3, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, Data::MI_CLFLUSH_fields, 7},
	{"MI_CONDITIONAL_BATCH_BUFFER_END", 0x1b000002, 0xff800000, 8, 4, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::CONDITIONAL_BATCH_BUFFER_END, Data::MI_CONDITIONAL_BATCH_BUFFER_END_fields, 10},
	{"MI_COPY_MEM_MEM", 0x17000003, 0xff800000, 8, 5, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::COPY_MEM_MEM, Data::MI_COPY_MEM_MEM_fields, 10},
	{"MI_DISPLAY_FLIP", 0x0a000001, 0xff800000, 8, 3, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::NONE, Data::MI_DISPLAY_FLIP_fields, 12},
	{"MI_FLUSH_DW", 0x13000003, 0xff800000, 6, 5, Length_class::VARIABLE, ENGINE_BLITTER, Handler::FLUSH_DW, Data::MI_FLUSH_DW_fields, 14},
	{"MI_FORCE_WAKEUP", 0x0e800000, 0xff800000, 8, 2, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::ACCEPT, Data::MI_FORCE_WAKEUP_fields, 11},
	{"MI_LOAD_REGISTER_IMM", 0x11000001, 0xff800000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER | ENGINE_BLITTER, Handler::LOAD_REGISTER_IMM, Data::MI_LOAD_REGISTER_IMM_fields, 9},
	{"MI_LOAD_REGISTER_MEM", 0x14800002, 0xff800000, 8, 4, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::LOAD_REGISTER_MEM, Data::MI_LOAD_REGISTER_MEM_fields, 12},
	{"MI_LOAD_REGISTER_REG", 0x15000001, 0xff800000, 8, 3, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::LOAD_REGISTER_REG, Data::MI_LOAD_REGISTER_REG_fields, 9},
	{"MI_LOAD_SCAN_LINES_EXCL", 0x09800000, 0xff800000, 6, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, Data::MI_LOAD_SCAN_LINES_EXCL_fields, 6},
	{"MI_LOAD_SCAN_LINES_INCL", 0x09000000, 0xff800000, 6, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, Data::MI_LOAD_SCAN_LINES_INCL_fields, 7},
	{"MI_MATH", 0x0d000000, 0xff800000, 8, 2, Length_class::VARIABLE, ENGINE_RENDER | ENGINE_BLITTER, Handler::MATH, Data::MI_MATH_fields, 4},
	{"MI_NOOP", 0x00000000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::NOOP, Data::MI_NOOP_fields, 4},
	{"MI_PREDICATE", 0x06000000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::PREDICATE, Data::MI_PREDICATE_fields, 5},
	{"MI_REPORT_HEAD", 0x03800000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::NONE, Data::MI_REPORT_HEAD_fields, 2},
	{"MI_REPORT_PERF_COUNT", 0x14000002, 0xff800000, 6, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, Data::MI_REPORT_PERF_COUNT_fields, 7},
	{"MI_RS_CONTEXT", 0x07800000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER, Handler::NONE, Data::MI_RS_CONTEXT_fields, 3},
	{"MI_RS_CONTROL", 0x03000000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER, Handler::NONE, Data::MI_RS_CONTROL_fields, 3},
	{"MI_RS_STORE_DATA_IMM", 0x15800002, 0xff800000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, Data::MI_RS_STORE_DATA_IMM_fields, 6},
	{"MI_SEMAPHORE_SIGNAL", 0x0d800000, 0xff800000, 8, 2, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::NONE, Data::MI_SEMAPHORE_SIGNAL_fields, 6},
	{"MI_SEMAPHORE_WAIT", 0x0e000002, 0xff800000, 8, 4, Length_class::VARIABLE, ENGINE_RENDER | ENGINE_BLITTER, Handler::SEMAPHORE_WAIT, Data::MI_SEMAPHORE_WAIT_fields, 10},
	{"MI_SET_APPID", 0x07000000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::NONE, Data::MI_SET_APPID_fields, 4},
	{"MI_SET_CONTEXT", 0x0c000000, 0xff800000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, Data::MI_SET_CONTEXT_fields, 10},
	{"MI_SET_PREDICATE", 0x00800000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::SET_PREDICATE, Data::MI_SET_PREDICATE_fields, 3},
	{"MI_STORE_DATA_IMM", 0x10000002, 0xff800000, 10, 4, Length_class::VARIABLE, ENGINE_RENDER | ENGINE_BLITTER, Handler::STORE_DATA_IMM, Data::MI_STORE_DATA_IMM_fields, 11},
	{"MI_STORE_DATA_INDEX", 0x10800001, 0xff800000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER | ENGINE_BLITTER, Handler::NONE, Data::MI_STORE_DATA_INDEX_fields, 7},
	{"MI_STORE_REGISTER_MEM", 0x12000002, 0xff800000, 8, 4, Length_class::FIELD, ENGINE_RENDER | ENGINE_BLITTER, Handler::STORE_REGISTER_MEM, Data::MI_STORE_REGISTER_MEM_fields, 9},
	{"MI_SUSPEND_FLUSH", 0x05800000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::ACCEPT, Data::MI_SUSPEND_FLUSH_fields, 3},
	{"MI_TOPOLOGY_FILTER", 0x06800000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER, Handler::NONE, Data::MI_TOPOLOGY_FILTER_fields, 3},
	{"MI_USER_INTERRUPT", 0x01000000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::USER_INTERRUPT, Data::MI_USER_INTERRUPT_fields, 2},
	{"MI_WAIT_FOR_EVENT", 0x01800000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::NONE, Data::MI_WAIT_FOR_EVENT_fields, 20},
	{"MI_WAIT_FOR_EVENT_2", 0x02000000, 0xff800000, 0, 1, Length_class::FIXED, ENGINE_RENDER | ENGINE_BLITTER, Handler::NONE, Data::MI_WAIT_FOR_EVENT_2_fields, 5},
	{"XY_BLOCK_COPY_BLT", 0x5040000a, 0xffc00000, 8, 12, Length_class::FIELD, ENGINE_BLITTER, Handler::NONE, Data::XY_BLOCK_COPY_BLT_fields, 22},
	{"XY_COLOR_BLT", 0x54000005, 0xffc00000, 8, 7, Length_class::FIELD, ENGINE_BLITTER, Handler::COLOR_BLT, Data::XY_COLOR_BLT_fields, 13},
	{"XY_CTRL_SURF_COPY_BLT", 0x52000003, 0xffc00000, 8, 5, Length_class::FIELD, ENGINE_BLITTER, Handler::NONE, Data::XY_CTRL_SURF_COPY_BLT_fields, 8},
	{"XY_FAST_COLOR_BLT", 0x51000009, 0xffc00000, 8, 11, Length_class::FIELD, ENGINE_BLITTER, Handler::NONE, Data::XY_FAST_COLOR_BLT_fields, 14},
	{"XY_FAST_COPY_BLT", 0x50800008, 0xffc00000, 8, 10, Length_class::FIELD, ENGINE_BLITTER, Handler::NONE, Data::XY_FAST_COPY_BLT_fields, 18},
	{"XY_MONO_SRC_COPY_IMM_BLT", 0x5c400005, 0xffc00000, 8, 7, Length_class::VARIABLE, ENGINE_BLITTER, Handler::NONE, Data::XY_MONO_SRC_COPY_IMM_BLT_fields, 4},
	{"XY_SETUP_BLT", 0x40400006, 0xffc00000, 8, 8, Length_class::FIELD, ENGINE_BLITTER, Handler::NONE, Data::XY_SETUP_BLT_fields, 15},
	{"XY_SRC_COPY_BLT", 0x54c00008, 0xffc00000, 8, 10, Length_class::FIELD, ENGINE_BLITTER, Handler::SRC_COPY_BLT, Data::XY_SRC_COPY_BLT_fields, 19},
	{"XY_TEXT_IMMEDIATE_BLT", 0x4c400001, 0xffc00000, 8, 3, Length_class::VARIABLE, ENGINE_BLITTER, Handler::NONE, Data::XY_TEXT_IMMEDIATE_BLT_fields, 9},
	{"STATE_BASE_ADDRESS", 0x61010014, 0xffff0000, 8, 22, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"STATE_SIP", 0x61020001, 0xffff0000, 8, 3, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VF_STATISTICS", 0x680b0000, 0xffff0000, 0, 1, Length_class::FIXED, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"PIPELINE_SELECT", 0x69040000, 0xffff0000, 0, 1, Length_class::FIXED, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"GPGPU_WALKER", 0x7105000d, 0xffff0000, 8, 15, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_CURBE_LOAD", 0x70010002, 0xffff0000, 16, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_INTERFACE_DESCRIPTOR_LOAD", 0x70020002, 0xffff0000, 16, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_OBJECT", 0x71000004, 0xffff0000, 15, 6, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_OBJECT_GRPID", 0x71060005, 0xffff0000, 16, 7, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_OBJECT_PRT", 0x7102000e, 0xffff0000, 15, 16, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_OBJECT_WALKER", 0x7103000f, 0xffff0000, 15, 17, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_STATE_FLUSH", 0x70040000, 0xffff0000, 16, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"MEDIA_VFE_STATE", 0x70000007, 0xffff0000, 16, 9, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DPRIMITIVE", 0x7b000005, 0xffff0000, 8, 7, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_3D_MODE", 0x791e0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_AA_LINE_PARAMETERS", 0x790a0001, 0xffff0000, 8, 3, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_EDIT_DS", 0x78460000, 0xffff0000, 9, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_EDIT_GS", 0x78440000, 0xffff0000, 9, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_EDIT_HS", 0x78450000, 0xffff0000, 9, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_EDIT_PS", 0x78470000, 0xffff0000, 9, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_EDIT_VS", 0x78430000, 0xffff0000, 9, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_POINTERS_DS", 0x78280000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_POINTERS_GS", 0x78290000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_POINTERS_HS", 0x78270000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_POINTERS_PS", 0x782a0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_POINTERS_VS", 0x78260000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BINDING_TABLE_POOL_ALLOC", 0x79190002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_BLEND_STATE_POINTERS", 0x78240000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CC_STATE_POINTERS", 0x780e0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CHROMA_KEY", 0x79040002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CLEAR_PARAMS", 0x78040001, 0xffff0000, 8, 3, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CLIP", 0x78120002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CONSTANT_ALL", 0x786d0000, 0xffff0000, 8, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CONSTANT_DS", 0x781a0009, 0xffff0000, 8, 11, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CONSTANT_GS", 0x78160009, 0xffff0000, 8, 11, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CONSTANT_HS", 0x78190009, 0xffff0000, 8, 11, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CONSTANT_PS", 0x78170009, 0xffff0000, 8, 11, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CONSTANT_VS", 0x78150009, 0xffff0000, 8, 11, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_CPS_POINTERS", 0x78220000, 0xffff0000, 16, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_DEPTH_BOUNDS", 0x78710002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_DEPTH_BUFFER", 0x78050006, 0xffff0000, 8, 8, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_DRAWING_RECTANGLE", 0x79000002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_DS", 0x781d0009, 0xffff0000, 8, 11, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_GATHER_CONSTANT_DS", 0x78370001, 0xffff0000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_GATHER_CONSTANT_GS", 0x78350001, 0xffff0000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_GATHER_CONSTANT_HS", 0x78360001, 0xffff0000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_GATHER_CONSTANT_PS", 0x78380001, 0xffff0000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_GATHER_CONSTANT_VS", 0x78340000, 0xffff0000, 8, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_GATHER_POOL_ALLOC", 0x791a0002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_GS", 0x78110008, 0xffff0000, 8, 10, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_HIER_DEPTH_BUFFER", 0x78070003, 0xffff0000, 8, 5, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_HS", 0x781b0007, 0xffff0000, 8, 9, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_INDEX_BUFFER", 0x780a0003, 0xffff0000, 8, 5, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_LINE_STIPPLE", 0x79080001, 0xffff0000, 8, 3, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_MONOFILTER_SIZE", 0x79110000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_MULTISAMPLE", 0x780d0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_POLY_STIPPLE_OFFSET", 0x79060000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_POLY_STIPPLE_PATTERN", 0x7907001f, 0xffff0000, 8, 33, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PRIMITIVE_REPLICATION", 0x786c0004, 0xffff0000, 8, 6, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PS", 0x7820000a, 0xffff0000, 8, 12, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PS_BLEND", 0x784d0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PS_EXTRA", 0x784f0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PUSH_CONSTANT_ALLOC_DS", 0x79140000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PUSH_CONSTANT_ALLOC_GS", 0x79150000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PUSH_CONSTANT_ALLOC_HS", 0x79130000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PUSH_CONSTANT_ALLOC_PS", 0x79160000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_PUSH_CONSTANT_ALLOC_VS", 0x79120000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_RASTER", 0x78500003, 0xffff0000, 8, 5, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_RS_CONSTANT_POINTER", 0x78540002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLER_PALETTE_LOAD0", 0x79020000, 0xffff0000, 8, 1, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLER_PALETTE_LOAD1", 0x790c0000, 0xffff0000, 8, 2, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLER_STATE_POINTERS_DS", 0x782d0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLER_STATE_POINTERS_GS", 0x782e0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLER_STATE_POINTERS_HS", 0x782c0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLER_STATE_POINTERS_PS", 0x782f0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLER_STATE_POINTERS_VS", 0x782b0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLE_MASK", 0x78180000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SAMPLE_PATTERN", 0x791c0007, 0xffff0000, 8, 9, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SBE", 0x781f0004, 0xffff0000, 8, 6, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SBE_SWIZ", 0x78510009, 0xffff0000, 8, 11, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SCISSOR_STATE_POINTERS", 0x780f0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SF", 0x78130002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SLICE_TABLE_STATE_POINTERS", 0x79200000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SO_BUFFER", 0x79180006, 0xffff0000, 8, 8, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SO_BUFFER_INDEX_0", 0x78600006, 0xffff0000, 8, 8, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SO_BUFFER_INDEX_1", 0x78610006, 0xffff0000, 8, 8, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SO_BUFFER_INDEX_2", 0x78620006, 0xffff0000, 8, 8, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SO_BUFFER_INDEX_3", 0x78630006, 0xffff0000, 8, 8, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SO_DECL_LIST", 0x79170000, 0xffff0000, 9, 3, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_STENCIL_BUFFER", 0x78060006, 0xffff0000, 8, 8, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_STREAMOUT", 0x781e0003, 0xffff0000, 8, 5, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_SUBSLICE_HASH_TABLE", 0x791f000c, 0xffff0000, 8, 14, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_TE", 0x781c0002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_URB_CLEAR", 0x791d0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_URB_DS", 0x78320000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_URB_GS", 0x78330000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_URB_HS", 0x78310000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_URB_VS", 0x78300000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VERTEX_BUFFERS", 0x78080003, 0xffff0000, 8, 5, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VERTEX_ELEMENTS", 0x78090001, 0xffff0000, 8, 3, Length_class::VARIABLE, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VF", 0x780c0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VF_COMPONENT_PACKING", 0x78550003, 0xffff0000, 8, 5, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VF_INSTANCING", 0x78490001, 0xffff0000, 8, 3, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VF_SGVS", 0x784a0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VF_SGVS_2", 0x78560001, 0xffff0000, 8, 3, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VF_TOPOLOGY", 0x784b0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VIEWPORT_STATE_POINTERS_CC", 0x78230000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VIEWPORT_STATE_POINTERS_SF_CLIP", 0x78210000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_VS", 0x78100007, 0xffff0000, 8, 9, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_WM", 0x78140000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_WM_CHROMAKEY", 0x784c0000, 0xffff0000, 8, 2, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_WM_DEPTH_STENCIL", 0x784e0002, 0xffff0000, 8, 4, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"3DSTATE_WM_HZ_OP", 0x78520003, 0xffff0000, 8, 5, Length_class::FIELD, ENGINE_RENDER, Handler::NONE, nullptr, 0},
	{"PIPE_CONTROL", 0x7a000004, 0xffff0000, 8, 6, Length_class::FIELD, ENGINE_RENDER, Handler::PIPE_CONTROL, Data::PIPE_CONTROL_fields, 38},
};

} // namespace Gpu::Command_table

#endif
