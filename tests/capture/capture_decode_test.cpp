// A capture of a batch that uses every command the engine executes:
// decoded, each command has its name and every field of the table with the
// value the batch gave it; replayed by zil-replay it reproduces, and a
// byte changed in a mapping's captured contents makes the replay name that
// mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <fstream>
#include <iterator>

#include "capture_fixture.h"
#include "host/capture/reader/capture_decoder.h"
#include "integration/program_run.h"

namespace
{

using namespace Capture_test;
namespace Table = Gpu::Command_table;
using Gpu_test::Rect;

// Splits the 0x1000-byte batch buffer in two: the first level starts at 0x10000, the called batch
// at 0x10800. write_batch does not check the border, so the first-level commands must stay under
// 0x800 bytes or the two levels overwrite each other.
constexpr std::uint64_t second_va = batch_va + 0x800;
constexpr std::uint64_t data_va = target_va + 0x1100; /* the MI commands' memory */

// One command as the batch encodes it and as the decoder must report it. The dwords are both the
// input that write_batch stores and the expected output, so an entry cannot drift from what the
// engine runs.
struct Expected {
	char const *name;
	std::vector<std::uint32_t> dwords;
	std::vector<std::pair<char const *, std::uint64_t>> fields; /* some, by name */
	bool second_level = false; /* in the batch that the first level calls */
};

// Takes the opcode and length bits from the command table and ORs in the caller's option bits, for
// example 0x05 << 8 for the opcode of MI_ATOMIC. The result of named() is dereferenced unchecked,
// so the name must be in the table.
std::uint32_t header(char const *name, std::uint32_t set = 0)
{
	return Table::named(name)->header | set;
}

// lo and hi split a GPU address into the two dwords a command carries, low dword first. The store
// commands below write a plain 0 for the high half, which holds because target_va, 0x200000, lies
// under 4 GiB.
std::uint32_t lo(std::uint64_t a)
{
	return std::uint32_t(a);
}
std::uint32_t hi(std::uint64_t a)
{
	return std::uint32_t(a >> 32);
}

/* Every command that the engine executes, in the order of the batch: the
 * first level, then the second-level batch it calls (from its
 * MI_BATCH_BUFFER_START on), then the rest of the first level. */
std::vector<Expected> every_command()
{
	using namespace Gpu::Commands;
	// The blits come from the Batch helpers, each in a Batch of its own, so that dwords() yields
	// exactly the one command for the list. The rectangle {1, 2, 5, 4} turns up in the expected
	// fields as Y << 16 | X: 2 << 16 | 1 and 4 << 16 | 5.
	Batch fill, copy;
	fill.fill(target_va, 256, DEPTH_32, Rect{1, 2, 5, 4}, 0xFF00FF00);
	copy.copy(target_va, 256, DEPTH_32, Rect{8, 2, 12, 4}, target_va, 256, 1, 2);
	// The immediate load fills gpr0 before the register copy and the register store read it, so
	// keep that order. The register fields are expected without their two low bits: 0x2600 >> 2 is
	// 0x980.
	std::uint32_t const gpr0 = 0x2600, gpr1 = 0x2608, gpr2 = 0x2610;
	// The position of an entry counts, since the tests compare by index. The first four commands
	// take 1, 1, 1 and 2 dwords, so MI_FORCE_WAKEUP covers bytes 12 to 19 of the batch, and the
	// fault test relies on this when it puts the fault at byte 16.
	return {
	        {"MI_NOOP", {header("MI_NOOP")}, {{"Identification Number", 0}}},
	        {"MI_ARB_CHECK", {header("MI_ARB_CHECK")}, {}},
	        {"MI_ARB_ON_OFF", {header("MI_ARB_ON_OFF")}, {{"Arbitration Enable", 1}}},
	        {"MI_FORCE_WAKEUP", {header("MI_FORCE_WAKEUP"), 0}, {}},
	        {"MI_SUSPEND_FLUSH", {header("MI_SUSPEND_FLUSH")}, {}},
	        {"MI_USER_INTERRUPT", {header("MI_USER_INTERRUPT")}, {}},
	        {"MI_SET_PREDICATE", {header("MI_SET_PREDICATE")}, {{"PREDICATE ENABLE", 0}}},
	        {"MI_PREDICATE", {header("MI_PREDICATE")}, {{"Load Operation", 0}}},
	        {"MI_LOAD_REGISTER_IMM",
	         {header("MI_LOAD_REGISTER_IMM"), gpr0, 0x11},
	         {{"Register Offset", gpr0 >> 2}, {"Data DWord", 0x11}}},
	        {"MI_LOAD_REGISTER_REG",
	         {header("MI_LOAD_REGISTER_REG"), gpr0, gpr1},
	         {{"Source Register Address", gpr0 >> 2}, {"Destination Register Address", gpr1 >> 2}}},
	        {"MI_LOAD_REGISTER_MEM",
	         {header("MI_LOAD_REGISTER_MEM"), gpr2, lo(data_va), hi(data_va)},
	         {{"Register Address", gpr2 >> 2}, {"Memory Address", data_va}}},
	        {"MI_STORE_REGISTER_MEM",
	         {header("MI_STORE_REGISTER_MEM"), gpr0, lo(data_va + 4), hi(data_va + 4)},
	         {{"Memory Address", data_va + 4}}},
	        {"MI_MATH", {header("MI_MATH"), 0}, {{"Instruction", 0}}},
	        {"MI_COPY_MEM_MEM",
	         {header("MI_COPY_MEM_MEM"), lo(data_va + 8), hi(data_va + 8), lo(data_va), hi(data_va)},
	         {{"Destination Memory Address", data_va + 8}, {"Source Memory Address", data_va}}},
	        {"MI_ATOMIC",
	         {header("MI_ATOMIC", 0x05 << 8), lo(data_va + 12), hi(data_va + 12)},
	         {{"ATOMIC OPCODE", 0x05}, {"Memory Address", data_va + 12}}},
	        {"MI_SEMAPHORE_WAIT",
	         {header("MI_SEMAPHORE_WAIT", 1u << 15), 0, lo(data_va + 16), hi(data_va + 16)},
	         {{"Wait Mode", 1}, {"Semaphore Data Dword", 0}, {"Semaphore Address", data_va + 16}}},
	        {"PIPE_CONTROL", {header("PIPE_CONTROL"), 0, 0, 0, 0, 0}, {}},
	        {"MI_FLUSH_DW", {MI_FLUSH_DW, 0, 0, 0, 0}, {{"DWord Length", 3}}},
	        {"XY_COLOR_BLT",
	         fill.dwords(),
	         {{"Destination Pitch", 256},
	          {"Raster Operation", 0xF0},
	          {"Color Depth", 3},
	          {"Destination X1 / Y1", 2 << 16 | 1},
	          {"Destination X2 / Y2", 4 << 16 | 5},
	          {"Destination Base Address", target_va},
	          {"Solid Pattern Color", 0xFF00FF00}}},
	        {"XY_SRC_COPY_BLT",
	         copy.dwords(),
	         {{"Raster Operation", 0xCC},
	          {"Destination X1", 8},
	          {"Destination Y2", 4},
	          {"Source X1", 1},
	          {"Source Y1", 2},
	          {"Source Pitch", 256},
	          {"Source Base Address", target_va}}},
	        {"MI_STORE_DATA_IMM",
	         {MI_STORE_DATA_IMM_QWORD, lo(target_va + 0x1008), 0, 0xB1, 0xB2},
	         {{"DWord Length", 3}, {"Address", target_va + 0x1008}}},
	        {"MI_BATCH_BUFFER_START",
	         {header("MI_BATCH_BUFFER_START", 1u << 22 | 1u << 8), lo(second_va), hi(second_va)},
	         {{"Batch Buffer Start Address", second_va},
	          {"Address Space Indicator", 1},
	          {"Second Level Batch Buffer", 1}}},
	        /* the second-level batch */
	        {"MI_STORE_DATA_IMM",
	         {MI_STORE_DATA_IMM, lo(target_va + 0x1000), 0, 0xC1},
	         {{"Address", target_va + 0x1000}, {"Immediate Data", 0xC1}},
	         true},
	        {"MI_BATCH_BUFFER_END", {MI_BATCH_BUFFER_END}, {}, true},
	        /* back in the first level */
	        {"MI_CONDITIONAL_BATCH_BUFFER_END",
	         {header("MI_CONDITIONAL_BATCH_BUFFER_END"), 0, lo(data_va + 24), hi(data_va + 24)},
	         {{"Compare Data Dword", 0}, {"Compare Address", data_va + 24}}},
	        {"MI_BATCH_BUFFER_END", {MI_BATCH_BUFFER_END}, {}},
	};
}

/* Writes the commands into the batch VRAM, those of the second level at
 * second_va. */
void write_batch(Cpu_vram &batch, std::vector<Expected> const &commands)
{
	// Two byte cursors, both relative to the start of the batch buffer: first begins at 0, second
	// at 0x800. Each entry advances just the cursor of its own level, so the list can keep
	// execution order while the two levels lie apart in memory.
	std::size_t first = 0, second = second_va - batch_va;
	for (Expected const &c : commands) {
		std::size_t &at = c.second_level ? second : first;
		std::memcpy(batch.bytes() + at, c.dwords.data(), c.dwords.size() * 4);
		at += c.dwords.size() * 4;
	}
}

// The number of decoded fields a command of this length must have. A field whose dword lies past
// the end is not counted, since a shorter form of a command lacks it. A repeating field counts
// once for each time it fits: one at dword 1 that repeats every 2 dwords occurs (5 - 1 - 1) / 2 +
// 1 = 2 times in a command of 5 dwords, at dwords 1 and 3.
unsigned field_count(Table::Command const &command, std::size_t dwords)
{
	unsigned count = 0;
	for (Table::Field const &f : command.fields())
		if (f.dword < dwords)
			count += f.repeat ? unsigned((dwords - f.dword - 1) / f.repeat + 1) : 1;
	return count;
}

// Runs the whole command list once under capture before each test, so that every test of the
// fixture starts from a file with one execution that did not fault.
class Capture_decode : public Capturing
{
protected:
	std::vector<Expected> expected;

	void SetUp() override
	{
		Capturing::SetUp();
		// Capturing has to be configured before the batch runs, and the batch and its data have to
		// be in place by then too, because the tests read back what the capture recorded of that
		// run.
		capture();
		expected = every_command();
		write_batch(batch, expected);
		// The first dword is the source for MI_LOAD_REGISTER_MEM and MI_COPY_MEM_MEM. The 1 at
		// data_va + 16 is what MI_SEMAPHORE_WAIT compares with its data of 0, and the 5 at data_va
		// + 24 is what MI_CONDITIONAL_BATCH_BUFFER_END compares with 0.
		std::uint32_t const memory[] = {0x22, 0, 0, 0, 1, 0, 5, 0}; /* at data_va */
		std::memcpy(target.bytes() + (data_va - target_va), memory, sizeof(memory));
		Gpu_test::run(*gpu, 1);
		ASSERT_EQ(Gpu_test::fault_count(*gpu), 0u);
	}

	std::vector<std::uint8_t> file_bytes() const
	{
		std::ifstream in(file(), std::ios::binary);
		return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	}
};

TEST_F(Capture_decode, names_each_command_with_every_field_and_its_value)
{
	Capture_file const f = read();
	ASSERT_EQ(f.executions().size(), 1u);
	Capture_file::Execution const &e = f.executions()[0];
	Capture::Memory const memory(f, e);
	std::vector<Capture::Decoded_command> decoded;
	Capture::decode(memory, e.exec.batch_address, std::nullopt,
	                [&](Capture::Decoded_command const &c) { decoded.push_back(c); });

	// The sizes must agree before the loop indexes both lists. The order agrees because the
	// decoder goes into the called batch at the call and then comes back, which is how
	// every_command lists it.
	ASSERT_EQ(decoded.size(), expected.size());
	for (std::size_t i = 0; i < decoded.size(); i++) {
		Capture::Decoded_command const &c = decoded[i];
		ASSERT_NE(c.command, nullptr) << i;
		EXPECT_STREQ(c.command->name, expected[i].name) << i;
		EXPECT_EQ(c.dwords, expected[i].dwords) << c.command->name;
		EXPECT_EQ(c.level, expected[i].second_level ? 1u : 0u) << c.command->name;
		EXPECT_EQ(c.fields.size(), field_count(*c.command, c.dwords.size())) << c.command->name;
		for (auto const &[name, value] : expected[i].fields) {
			auto const it = std::find_if(c.fields.begin(), c.fields.end(), [&](auto const &d) {
				return std::string(d.field->name) == name;
			});
			ASSERT_NE(it, c.fields.end()) << c.command->name << ": " << name;
			EXPECT_EQ(it->value, value) << c.command->name << ": " << name;
			// With two buffers mapped, comparing with target_va is enough to tell which one an
			// address belongs to: second_va, 0x10800, must resolve to the batch mapping, and
			// data_va, 0x201100, to the target.
			if (it->address) {
				ASSERT_NE(it->mapping, nullptr) << name;
				EXPECT_EQ(it->mapping->va, value < target_va ? batch_va : target_va) << name;
			}
		}
		/* the fields not named above: as the table's bits give them */
		for (Capture::Decoded_field const &d : c.fields) {
			std::uint64_t raw = Table::field_value(*d.field, c.dwords.data(),
			                                       std::uint32_t(c.dwords.size()), d.nth);
			// field_value gives the bits as they stand in the command, while the decoder reports
			// an address field as a full address, so the raw bits are shifted back to their place.
			// For an address field that starts at bit 2, 0x201100 is held as 0x80440, and << 2
			// restores it. Other fields stay raw, which is why register offsets are expected as
			// gpr0 >> 2.
			EXPECT_EQ(d.value, d.address ? raw << d.field->lo : raw) << d.field->name;
		}
	}
	/* the second-level buffer's commands come from where the call went */
	auto const called = std::find_if(expected.begin(), expected.end(),
	                                 [](Expected const &x) { return x.second_level; });
	// The first second-level entry is number 22, right after MI_BATCH_BUFFER_START. Both its
	// address and the start of its buffer must be second_va.
	std::size_t const nth = std::size_t(called - expected.begin());
	EXPECT_EQ(decoded[nth].address, second_va);
	EXPECT_EQ(decoded[nth].start, second_va);
	/* the batch uses every command the engine executes */
	std::set<std::string> used, executed;
	for (Expected const &x : expected)
		used.insert(x.name);
	for (Table::Command const &command : Table::commands())
		if (command.simulated())
			executed.insert(command.name);
	// Equality checks both directions. A command newly marked as simulated in the table fails here
	// until every_command has an entry for it, and so does an entry whose command is not
	// simulated.
	EXPECT_EQ(used, executed);
	/* enumerations by name */
	auto const fill = std::find_if(decoded.begin(), decoded.end(), [](auto const &c) {
		return std::string(c.command->name) == "XY_COLOR_BLT";
	});
	auto const depth = std::find_if(fill->fields.begin(), fill->fields.end(),
	                                [](auto const &d) { return std::string(d.field->name) == "Color Depth"; });
	ASSERT_NE(depth->value_name, nullptr);
	EXPECT_STREQ(depth->value_name, "32bpp");
}

TEST_F(Capture_decode, marks_the_command_at_the_fault_and_decodes_unknown_dwords_and_unexecuted_commands)
{
	Capture_file const f = read();
	Capture::Memory const memory(f, f.executions()[0]);
	std::vector<Capture::Decoded_command> decoded;
	// The fault address points into the middle of a command, not at its header, so the decoder has
	// to mark the command whose dwords contain it: number 3, at bytes 12 to 19.
	Capture::decode(memory, batch_va, batch_va + 16, /* MI_FORCE_WAKEUP's second dword */
	                [&](Capture::Decoded_command const &c) { decoded.push_back(c); });
	ASSERT_GE(decoded.size(), 4u);
	EXPECT_FALSE(decoded[2].at_fault);
	EXPECT_STREQ(decoded[3].command->name, "MI_FORCE_WAKEUP");
	EXPECT_TRUE(decoded[3].at_fault);
	// Exactly one command carries the mark, however many are decoded after it.
	EXPECT_EQ(std::count_if(decoded.begin(), decoded.end(), [](auto const &c) { return c.at_fault; }), 1);

	/* a bare batch: a dword that is no command, a command the engine does
	 * not execute, then the end */
	std::uint32_t const raw[] = {0xE0000001, header("PIPELINE_SELECT"),
	                             Gpu::Commands::MI_BATCH_BUFFER_END};
	// This form of Memory needs no capture file: it presents a plain array as GPU memory from
	// 0x5000 on. The array must outlive the decoding.
	Capture::Memory const bare(0x5000, reinterpret_cast<std::uint8_t const *>(raw), sizeof(raw));
	decoded.clear();
	Capture::decode(bare, 0x5000, std::nullopt,
	                [&](Capture::Decoded_command const &c) { decoded.push_back(c); });
	ASSERT_EQ(decoded.size(), 3u);
	// An unknown dword is reported without a command, and decoding resumes at the next dword. So
	// PIPELINE_SELECT is found at 0x5004 and the end at 0x5008.
	EXPECT_EQ(decoded[0].command, nullptr);
	EXPECT_EQ(decoded[0].note, "unknown");
	ASSERT_NE(decoded[1].command, nullptr);
	EXPECT_STREQ(decoded[1].command->name, "PIPELINE_SELECT");
	EXPECT_FALSE(decoded[1].command->simulated());
	EXPECT_EQ(decoded[1].fields.size(), decoded[1].command->fields().size());
	EXPECT_STREQ(decoded[2].command->name, "MI_BATCH_BUFFER_END");
	EXPECT_EQ(decoded[2].address, 0x5008u);
}

/* Predicated starts are followed and marked; where a predicated chain goes
 * on when not taken is decoded afterwards; an indirect start is not
 * followed. */
TEST(Capture_decoder, follows_and_marks_predicated_starts_and_leaves_indirect_ones)
{
	std::uint32_t const start = header("MI_BATCH_BUFFER_START"), predicated = 1u << 15,
	                    indirect = 1u << 18, second = 1u << 22;
	// 33 dwords reach from 0x5000 to 0x5083, so the one at 0x5080 is the last. The gaps between
	// the pieces stay zero.
	std::uint32_t raw[33] = {};
	auto const put = [&](std::uint32_t at, std::initializer_list<std::uint32_t> dwords) {
		std::copy(dwords.begin(), dwords.end(), raw + (at - 0x5000) / 4);
	};
	std::uint32_t const end = Gpu::Commands::MI_BATCH_BUFFER_END;
	// Three pieces. The one at 0x5000 chains to 0x5040 if the predicate holds, else goes on at
	// 0x500C. The one at 0x5040 calls 0x5080 as a second level, returns to 0x504C, where the
	// indirect start stands, and ends at 0x5058. The one at 0x5080 just ends.
	put(0x5000, {start | predicated, 0x5040, 0, header("MI_NOOP"), end});
	put(0x5040, {start | predicated | second, 0x5080, 0, start | indirect | second, 0, 0, end});
	put(0x5080, {end});
	Capture::Memory const bare(0x5000, reinterpret_cast<std::uint8_t const *>(raw), sizeof(raw));
	std::vector<Capture::Decoded_command> decoded;
	Capture::decode(bare, 0x5000, std::nullopt,
	                [&](Capture::Decoded_command const &c) { decoded.push_back(c); });

	std::string const taken_only =
	        "predicated, taken only when the predicate holds (decoding does not know it): "
	        "followed";
	// In decoding order. The chain stays at level 0 and the call goes to level 1. The way not
	// taken, from 0x500C, comes last, after the followed path has ended at 0x5058. A call gets no
	// such extra pass, because decoding returns behind it anyway.
	struct {
		std::uint64_t address;
		unsigned level;
		bool predicated;
		std::string note;
	} const expected[] = {
	        {0x5000, 0, true, taken_only + "; chains to 0x5040"},
	        {0x5040, 0, true, taken_only},
	        {0x5080, 1, false, ""},
	        {0x504C, 0, false,
	         "jumps to the address in GPR0, which decoding does not know: not followed"},
	        {0x5058, 0, false, ""},
	        {0x500C, 0, false,
	         "where the predicated MI_BATCH_BUFFER_START at 0x5000 goes on when it is not taken"},
	        {0x5010, 0, false, ""},
	};
	ASSERT_EQ(decoded.size(), std::size(expected));
	for (std::size_t i = 0; i < decoded.size(); i++) {
		EXPECT_EQ(decoded[i].address, expected[i].address) << i;
		EXPECT_EQ(decoded[i].level, expected[i].level) << i;
		EXPECT_EQ(decoded[i].predicated, expected[i].predicated) << i;
		EXPECT_EQ(decoded[i].note, expected[i].note) << i;
	}
}

TEST_F(Capture_decode, replays_and_a_changed_byte_of_a_mapping_makes_the_replay_name_it)
{
	Program_run::Scratch_dir dir;
	Program_run::Outcome const same = Program_run::run(ZIL_REPLAY_PATH, dir, {file()});
	EXPECT_EQ(same.status, 0) << same.err;
	EXPECT_EQ(same.out, "zil-replay: 1 executions reproduced\n");

	/* a byte of the target's contents before, one the batch does not write */
	Capture_file const f = read();
	// Mapping 1 is expected to be the target; the assertion below guards that order, since the
	// rest of the test changes its contents.
	Capture::Format::Mapping const &target = f.executions()[0].mappings[1];
	ASSERT_EQ(target.va, target_va);
	std::vector<std::uint8_t> bytes = file_bytes();
	// Finds the contents by their digest. A DATA block starts with the digest and stands before
	// the EXEC block that names it, so the first match is the DATA block, and the contents begin
	// sizeof(Data) bytes after it.
	auto const digest = std::search(bytes.begin(), bytes.end(), std::begin(target.before),
	                                std::end(target.before));
	ASSERT_NE(digest, bytes.end());
	std::size_t const contents = std::size_t(digest - bytes.begin()) + sizeof(Capture::Format::Data);
	// Offset 0x1800 is inside the 0x2000-byte target but clear of the blits, the stores at 0x1000
	// and the data at 0x1100. The changed byte therefore survives the replay and differs from the
	// recorded state after the run. The stored digest is left as it was.
	bytes[contents + 0x1800] ^= 0x5A;
	std::string const changed = dir.path() + "/changed.capture";
	// The stream is a temporary, so it is flushed and closed at the end of this statement, before
	// zil-replay opens the file.
	std::ofstream(changed, std::ios::binary).write(reinterpret_cast<char const *>(bytes.data()),
	                                               std::streamsize(bytes.size()));

	Program_run::Outcome const differs = Program_run::run(ZIL_REPLAY_PATH, dir, {changed});
	// A difference ends with status 1 and names the mapping by address and size, with executions
	// counted from 1.
	EXPECT_EQ(differs.status, 1);
	EXPECT_EQ(differs.err, "zil-replay: execution 1: mapping 0x200000 (0x2000 bytes) differs "
	                       "after it\n");
}

} // namespace
