/*
 * The command table: every command is found by its own header and by no
 * other's, lengths follow each command's rule, the executed commands carry
 * their handlers, and fields read the bits the table names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/engine/command_table.h"

namespace
{

namespace Table = Gpu::Command_table;
using Table::Handler;

TEST(Command_table, names_every_render_and_blitter_command_once)
{
	// insert() reports second as false for a name already in the set, so a duplicate row fails
	// here and prints the name.
	std::set<std::string> names;
	unsigned mi = 0, blt = 0, gfx = 0;
	for (Table::Command const &c : Table::commands()) {
		EXPECT_TRUE(names.insert(c.name).second) << c.name;
		// The top three bits of the header choose the client. 0x18800000 >> 29 is 0 and counts as
		// MI, 0x50000000 >> 29 is 2 and counts as blitter, 0x7A000000 >> 29 is 3 and counts as
		// render. Another value fails the test.
		switch (c.header >> 29) {
		case 0: mi++; break;
		case 2: blt++; break;
		case 3: gfx++; break;
		default: ADD_FAILURE() << c.name;
		}
	}
	// The three client counts add up to the size, 37 + 9 + 114 = 160, so a command added to the
	// table changes two of these numbers.
	EXPECT_EQ(Table::commands().size(), 160u);
	EXPECT_EQ(mi, 37u);
	EXPECT_EQ(blt, 9u);
	EXPECT_EQ(gfx, 114u);
	for (char const *name : {"3DSTATE_VS", "GPGPU_WALKER", "MEDIA_VFE_STATE", "3DPRIMITIVE",
	                         "STATE_BASE_ADDRESS", "XY_FAST_COPY_BLT", "MI_SET_CONTEXT"})
		EXPECT_NE(Table::named(name), nullptr) << name;
	EXPECT_EQ(Table::named("MI_NOTHING"), nullptr);
}

TEST(Command_table, each_header_finds_its_command_with_any_other_bits)
{
	// The loop must bind by reference: find() is compared by address, and a copied Command would
	// never equal the table's own entry.
	for (Table::Command const &c : Table::commands()) {
		EXPECT_EQ(Table::find(c.header), &c) << c.name;
		/* the bits outside the mask do not change what is found */
		EXPECT_EQ(Table::find(c.header | ~c.id_mask), &c) << c.name;
		// This clears what the header holds outside its mask, such as a default length, so the
		// lookup must mask both sides alike.
		EXPECT_EQ(Table::find(c.header & c.id_mask), &c) << c.name;
		// The mask covers the client and opcode bits only, and its width depends on the client:
		// bits 31:23 for MI, 31:22 for the blitter and 31:16 for render. A wider mask would take
		// length or flag bits for part of the opcode.
		std::uint32_t const client_mask = c.header >> 29 == 0   ? 0xFF800000u
		                                  : c.header >> 29 == 2 ? 0xFFC00000u
		                                                        : 0xFFFF0000u;
		EXPECT_EQ(c.id_mask, client_mask) << c.name;
	}
}

TEST(Command_table, dwords_that_are_no_command_find_nothing)
{
	// The values fail in different ways. 0x20000000 and 0x3fffffff belong to client 1 and
	// 0xffffffff to client 7, which have no commands here; the others have a client in use but an
	// opcode that is not in the table.
	for (std::uint32_t dw0 : {0x20000000u, 0x3fffffffu, 0x08000000u /* MI opcode 0x10 */,
	                          0x7f000000u, 0x50000000u /* 2D opcode 0x40 */, 0xffffffffu})
		EXPECT_EQ(Table::find(dw0), nullptr) << std::hex << dw0;
}

TEST(Command_table, lengths_follow_the_length_field_or_are_one_dword)
{
	for (Table::Command const &c : Table::commands()) {
		/* a variable command's default is the fixed part before its repeats */
		if (c.length_class != Table::Length_class::VARIABLE) {
			// The header carries the default length in its own length field, so decoding the bare
			// header must give back default_dwords.
			EXPECT_EQ(c.dwords(c.header), c.default_dwords) << c.name;
		}
		if (c.length_class == Table::Length_class::FIXED) {
			EXPECT_EQ(c.length_bits, 0u) << c.name;
			// Without a length field even a dword of all ones is one dword long; none of its bits
			// may be read as a length.
			EXPECT_EQ(c.dwords(0xffffffff), 1u) << c.name;
		} else {
			EXPECT_GT(c.length_bits, 0u) << c.name;
			// The length field holds the total minus 2. With 8 bits all set it holds 255, which
			// means 257 dwords, or (1 << 8) + 1.
			EXPECT_EQ(c.dwords(c.header | ((1u << c.length_bits) - 1)),
			          (1u << c.length_bits) + 1)
			        << c.name;
		}
		for (Table::Field const &f : c.fields()) {
			// The width is stated twice, in length_bits and in the field list, and the two must
			// agree. A command that lists no such field passes this loop unchecked.
			if (std::string(f.name) == "DWord Length") {
				EXPECT_EQ(f.width(), c.length_bits) << c.name;
			}
		}
	}
	struct Case {
		char const *name;
		unsigned bits;
	};
	// The widths differ between commands of one client, so they are pinned by name. Each name must
	// be in the table, since the result of named() is dereferenced directly.
	for (Case const &k : {Case{"MI_STORE_DATA_IMM", 10}, Case{"MI_FLUSH_DW", 6},
	                      Case{"MI_LOAD_REGISTER_IMM", 8}, Case{"MEDIA_OBJECT", 15},
	                      Case{"MEDIA_VFE_STATE", 16}, Case{"3DSTATE_SO_DECL_LIST", 9},
	                      Case{"3DSTATE_CPS_POINTERS", 16}, Case{"PIPE_CONTROL", 8}})
		EXPECT_EQ(Table::named(k.name)->length_bits, k.bits) << k.name;
}

TEST(Command_table, executed_commands_carry_their_handlers)
{
	struct Case {
		char const *name;
		Handler handler;
	};
	// The last three rows are commands that the table knows by name but that carry Handler::NONE,
	// so being found does not imply being executed.
	Case const cases[] = {
	        {"MI_NOOP", Handler::NOOP},
	        {"MI_ARB_CHECK", Handler::ACCEPT},
	        {"MI_USER_INTERRUPT", Handler::USER_INTERRUPT},
	        {"MI_BATCH_BUFFER_END", Handler::BATCH_BUFFER_END},
	        {"MI_BATCH_BUFFER_START", Handler::BATCH_BUFFER_START},
	        {"MI_CONDITIONAL_BATCH_BUFFER_END", Handler::CONDITIONAL_BATCH_BUFFER_END},
	        {"MI_PREDICATE", Handler::PREDICATE},
	        {"MI_LOAD_REGISTER_IMM", Handler::LOAD_REGISTER_IMM},
	        {"MI_LOAD_REGISTER_MEM", Handler::LOAD_REGISTER_MEM},
	        {"MI_LOAD_REGISTER_REG", Handler::LOAD_REGISTER_REG},
	        {"MI_STORE_REGISTER_MEM", Handler::STORE_REGISTER_MEM},
	        {"MI_STORE_DATA_IMM", Handler::STORE_DATA_IMM},
	        {"MI_ATOMIC", Handler::ATOMIC},
	        {"MI_MATH", Handler::MATH},
	        {"MI_SEMAPHORE_WAIT", Handler::SEMAPHORE_WAIT},
	        {"MI_FLUSH_DW", Handler::FLUSH_DW},
	        {"PIPE_CONTROL", Handler::PIPE_CONTROL},
	        {"XY_COLOR_BLT", Handler::COLOR_BLT},
	        {"XY_SRC_COPY_BLT", Handler::SRC_COPY_BLT},
	        {"3DSTATE_VS", Handler::NONE},
	        {"MI_STORE_DATA_INDEX", Handler::NONE},
	        {"XY_FAST_COPY_BLT", Handler::NONE},
	};
	for (Case const &c : cases)
		EXPECT_EQ(Table::named(c.name)->handler, c.handler) << c.name;
}

/* The field of that name of the command of that name, or null. */
Table::Field const *field(char const *command, char const *name)
{
	// The first field with exactly this name wins. The command itself must exist, because only a
	// missing field gives null; callers assert the pointer before they use it.
	for (Table::Field const &f : Table::named(command)->fields())
		if (std::string(f.name) == name)
			return &f;
	return nullptr;
}

TEST(Command_table, fields_name_their_bits_and_encodings)
{
	Table::Field const *op = field("MI_SEMAPHORE_WAIT", "Compare Operation");
	Table::Field const *address = field("MI_SEMAPHORE_WAIT", "Semaphore Address");
	ASSERT_TRUE(op && address);
	EXPECT_EQ(op->dword, 0u);
	EXPECT_EQ(op->hi, 14u);
	EXPECT_EQ(op->lo, 12u);
	ASSERT_EQ(op->named().size(), 6u);
	EXPECT_STREQ(op->named()[4].name, "SAD_EQUAL_SDD");
	EXPECT_EQ(op->named()[4].value, 4u);

	// Bit 15, just above the field, is set as well as bit 14. The value comes out as 4 only if the
	// read stops at hi and shifts down by lo.
	std::uint32_t const d[] = {0x0E00C002 | 4u << 12, 7, 0x12345678, 0xabcd};
	EXPECT_EQ(Table::field_value(*op, d, 4), 4u);
	// The address spans dwords 2 and 3 and its field starts at bit 2. field_value() returns the
	// field's bits without shifting them back, hence the >> 2 on the expected address.
	EXPECT_EQ(Table::field_value(*address, d, 4), 0xabcd12345678ull >> 2);
	// With a count of 3 the last dword is treated as absent, although the array holds it, and the
	// upper half of the address reads as zero.
	EXPECT_EQ(Table::field_value(*address, d, 3), 0x12345678ull >> 2); /* short command */
}

TEST(Command_table, repeating_fields_read_each_repetition)
{
	Table::Field const *offset = field("MI_LOAD_REGISTER_IMM", "Register Offset");
	Table::Field const *data = field("MI_LOAD_REGISTER_IMM", "Data DWord");
	ASSERT_TRUE(offset && data);
	EXPECT_EQ(offset->repeat, 2u);
	EXPECT_EQ(data->repeat, 2u);
	// The length field of 3 means five dwords: the header and two pairs of offset and data, at
	// dwords 1-2 and 3-4.
	std::uint32_t const d[] = {0x11000003, 0x2600, 1, 0x2604, 2};
	// Repetition 1 lies repeat = 2 dwords after the first, at dword 3. The field leaves out the
	// two low bits of the offset, so it gives 0x981, and the shift restores 0x2604.
	EXPECT_EQ(Table::field_value(*offset, d, 5, 1) << 2, 0x2604u);
	EXPECT_EQ(Table::field_value(*data, d, 5, 1), 2u);
	// Repetition 2 of the data would be dword 2 + 2 * 2 = 6 of a five-dword command, and it reads
	// as 0.
	EXPECT_EQ(Table::field_value(*data, d, 5, 2), 0u); /* past the end */

	auto const alu = Table::alu_instruction_fields();
	ASSERT_EQ(alu.size(), 3u);
	EXPECT_STREQ(alu[2].name, "ALU Opcode");
}

} // namespace
