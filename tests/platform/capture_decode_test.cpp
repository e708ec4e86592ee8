// A capture of a batch that uses every command the engine executes:
// decoded, each command has its name and every field of the table with the
// value the batch gave it; replayed by zil-replay it reproduces, and a
// byte changed in a mapping's captured contents makes the replay name that
// mapping.
#include <gtest/gtest.h>

#include <algorithm>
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

// Must match the offset at which write_batch() puts the second part, or the jump lands elsewhere.
constexpr std::uint64_t second_va = batch_va + 0x800;

struct Expected {
	char const *name;
	std::vector<std::pair<char const *, std::uint64_t>> fields; /* some, by name */
};

/* The batch, the commands decoding must find, in order. */
std::vector<Expected> write_batch(Cpu_vram &batch)
{
	using namespace Gpu::Commands;
	// The first part ends in a jump instead of an end command, so execution goes on in the second
	// part and stops there.
	Batch first;
	first.noop()
	        .fill(target_va, 256, DEPTH_32, Rect{1, 2, 5, 4}, 0xFF00FF00)
	        .copy(target_va, 256, DEPTH_32, Rect{8, 2, 12, 4}, target_va, 256, 1, 2)
	        .store(target_va + 0x1000, 0xA1)
	        .store(target_va + 0x1008, 0xB1, 0xB2)
	        .flush()
	        .jump(second_va);
	Batch second;
	second.store(target_va + 0x1010, 0xC1).end();
	batch.put(0, first);
	batch.put(0x800, second);
	// Corner fields pack y above x: the fill's (1, 2) becomes 2 << 16 | 1 = 0x20001. The length of
	// a store grows with its data, 2 for one value and 3 for two.
	return {
	        {"MI_NOOP", {{"Identification Number", 0}}},
	        {"XY_COLOR_BLT",
	         {{"Destination Pitch", 256},
	          {"Raster Operation", 0xF0},
	          {"Color Depth", 3},
	          {"Destination X1 / Y1", 2 << 16 | 1},
	          {"Destination X2 / Y2", 4 << 16 | 5},
	          {"Destination Base Address", target_va},
	          {"Solid Pattern Color", 0xFF00FF00}}},
	        {"XY_SRC_COPY_BLT",
	         {{"Raster Operation", 0xCC},
	          {"Destination X1", 8},
	          {"Destination Y2", 4},
	          {"Source X1", 1},
	          {"Source Y1", 2},
	          {"Source Pitch", 256},
	          {"Source Base Address", target_va}}},
	        {"MI_STORE_DATA_IMM", {{"DWord Length", 2}, {"Address", target_va + 0x1000}}},
	        {"MI_STORE_DATA_IMM", {{"DWord Length", 3}, {"Address", target_va + 0x1008}}},
	        {"MI_FLUSH_DW", {{"DWord Length", 3}}},
	        {"MI_BATCH_BUFFER_START",
	         {{"Batch Buffer Start Address", second_va}, {"Address Space Indicator", 1}}},
	        {"MI_STORE_DATA_IMM", {{"Address", target_va + 0x1010}}},
	        {"MI_BATCH_BUFFER_END", {}},
	};
}

unsigned field_count(Table::Command const &command, std::size_t dwords)
{
	unsigned count = 0;
	// A field beyond the command's actual dwords does not count, which also keeps the unsigned
	// subtraction from wrapping. A repeated field counts once per occurrence: starting at dword 3
	// with repeat 1 in a command of 5 dwords, it gives (5 - 3 - 1) / 1 + 1 = 2.
	for (Table::Field const &f : command.fields())
		if (f.dword < dwords)
			count += f.repeat ? unsigned((dwords - f.dword - 1) / f.repeat + 1) : 1;
	return count;
}

class Capture_decode : public Capturing
{
protected:
	std::vector<Expected> expected;

	void SetUp() override
	{
		Capturing::SetUp();
		// Capturing is switched on before the batch is written and run, so that the run is
		// recorded.
		capture();
		expected = write_batch(batch);
		Gpu_test::run(*gpu, 1);
		// A fault would cut the batch short, and the comparisons with the expected commands would
		// mean nothing.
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
	// Decoding starts at the batch address stored in the capture; nullopt stands for no fault, so
	// no command needs marking.
	Capture::decode(memory, e.exec.batch_address, std::nullopt,
	                [&](Capture::Decoded_command const &c) { decoded.push_back(c); });

	// Nine commands across both parts. The sizes must agree before the loop indexes both vectors
	// with the same i.
	ASSERT_EQ(decoded.size(), expected.size());
	for (std::size_t i = 0; i < decoded.size(); i++) {
		Capture::Decoded_command const &c = decoded[i];
		// An unknown dword is decoded with a null command, so this has to stop the test before the
		// dereferences below.
		ASSERT_NE(c.command, nullptr) << i;
		EXPECT_STREQ(c.command->name, expected[i].name) << i;
		// The length follows from the command's first dword, so a variable-length store is checked
		// against its own header.
		EXPECT_EQ(c.dwords.size(), c.command->dwords(c.dwords[0])) << c.command->name;
		EXPECT_EQ(c.fields.size(), field_count(*c.command, c.dwords.size())) << c.command->name;
		for (auto const &[name, value] : expected[i].fields) {
			auto const it = std::find_if(c.fields.begin(), c.fields.end(), [&](auto const &d) {
				return std::string(d.field->name) == name;
			});
			ASSERT_NE(it, c.fields.end()) << c.command->name << ": " << name;
			EXPECT_EQ(it->value, value) << c.command->name << ": " << name;
			if (it->address) {
				ASSERT_NE(it->mapping, nullptr) << name;
				// The expected addresses fall into two mappings. The jump's target lies in the
				// batch, below target_va; the blits and stores point into the target.
				EXPECT_EQ(it->mapping->va, value < target_va ? batch_va : target_va) << name;
			}
		}
	}
	/* the second-level buffer's commands come from where the jump went */
	EXPECT_EQ(decoded[7].address, second_va);
	EXPECT_EQ(decoded[7].start, second_va);
	/* enumerations by name */
	auto const depth = std::find_if(decoded[1].fields.begin(), decoded[1].fields.end(),
	                                [](auto const &d) { return std::string(d.field->name) == "Color Depth"; });
	ASSERT_NE(depth->value_name, nullptr);
	EXPECT_STREQ(depth->value_name, "32bpp");
}

TEST_F(Capture_decode, marks_the_command_at_the_fault_and_goes_on_after_unknown_dwords)
{
	Capture_file const f = read();
	Capture::Memory const memory(f, f.executions()[0]);
	std::vector<Capture::Decoded_command> decoded;
	// The no-op fills the first 4 bytes, so the fill starts at batch_va + 4 and the fault address
	// is its third dword. The mark must go to the command that contains the address, not just to
	// one that starts there.
	Capture::decode(memory, batch_va, batch_va + 4 + 8, /* inside the fill */
	                [&](Capture::Decoded_command const &c) { decoded.push_back(c); });
	ASSERT_GE(decoded.size(), 2u);
	EXPECT_FALSE(decoded[0].at_fault);
	EXPECT_TRUE(decoded[1].at_fault);

	/* a bare batch: a dword that is no command, then the end */
	std::uint32_t const raw[] = {0xE0000001, Gpu::Commands::MI_BATCH_BUFFER_END};
	// This form of Memory needs no capture file: it presents the array as GPU memory from 0x5000
	// on.
	Capture::Memory const bare(0x5000, reinterpret_cast<std::uint8_t const *>(raw), sizeof(raw));
	decoded.clear();
	Capture::decode(bare, 0x5000, std::nullopt,
	                [&](Capture::Decoded_command const &c) { decoded.push_back(c); });
	// The unknown dword is stepped over as a single dword, which puts the end command at 0x5000 +
	// 4.
	ASSERT_EQ(decoded.size(), 2u);
	EXPECT_EQ(decoded[0].command, nullptr);
	EXPECT_EQ(decoded[0].note, "unknown");
	EXPECT_STREQ(decoded[1].command->name, "MI_BATCH_BUFFER_END");
	EXPECT_EQ(decoded[1].address, 0x5004u);
}

TEST_F(Capture_decode, replays_and_a_changed_byte_of_a_mapping_makes_the_replay_name_it)
{
	Program_run::Scratch_dir dir;
	// The untouched capture is the control: only because it reproduces can the later failure be
	// put down to the changed byte.
	Program_run::Outcome const same = Program_run::run(ZIL_REPLAY_PATH, dir, {file()});
	EXPECT_EQ(same.status, 0) << same.err;
	EXPECT_EQ(same.out, "zil-replay: 1 executions reproduced\n");

	/* a byte of the target's contents before, one the batch does not write */
	Capture_file const f = read();
	Capture::Format::Mapping const &target = f.executions()[0].mappings[1];
	ASSERT_EQ(target.va, target_va);
	std::vector<std::uint8_t> bytes = file_bytes();
	// The file is searched for the digest of the mapping's contents before the run, which avoids
	// hard-coding a file offset. The contents are taken to begin one Data header after the start
	// of the digest.
	auto const digest = std::search(bytes.begin(), bytes.end(), std::begin(target.before),
	                                std::end(target.before));
	ASSERT_NE(digest, bytes.end());
	std::size_t const contents = std::size_t(digest - bytes.begin()) + sizeof(Capture::Format::Data);
	// The stores end at 0x1014 and the blits stay in the first four rows of 256 bytes, so nothing
	// overwrites offset 0x1800 and the change is still there after the replay. XOR with a nonzero
	// value is sure to alter the byte.
	bytes[contents + 0x1800] ^= 0x5A;
	std::string const changed = dir.path() + "/changed.capture";
	// The temporary stream closes at the end of the statement, so the file is complete before the
	// replay opens it.
	std::ofstream(changed, std::ios::binary).write(reinterpret_cast<char const *>(bytes.data()),
	                                               std::streamsize(bytes.size()));

	Program_run::Outcome const differs = Program_run::run(ZIL_REPLAY_PATH, dir, {changed});
	// The message counts executions from 1, so this is executions()[0].
	EXPECT_EQ(differs.status, 1);
	EXPECT_EQ(differs.err, "zil-replay: execution 1: mapping 0x200000 (0x2000 bytes) differs "
	                       "after it\n");
}

} // namespace
