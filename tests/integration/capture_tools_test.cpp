// zil-decode and zil-replay as programs of their own: their options and
// usage errors, unreadable captures, and zil-draw's capture decoded and
// replayed, with the replay's picture against zil-draw's.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zil_version.h>

#include "png_read.h"
#include "program_run.h"

namespace
{

using Program_run::Outcome;
using Program_run::Scratch_dir;

// The tests start the built programs in a scratch directory and compare exit status, output and
// error text with exact strings. For real input, zil-draw is run with capturing switched on, and
// the file it leaves is passed to the decoder and the replayer; the picture and memory that the
// replay writes are then compared with what zil-draw made. Bad captures and a hand-made raw batch
// cover what such a run does not produce.
struct Tool {
	char const *name;
	char const *path;
};

// The order matters: the option test takes the decoder as element 0 and the replayer as element 1.
Tool const capture_tools[] = {{"zil-decode", ZIL_DECODE_PATH}, {"zil-replay", ZIL_REPLAY_PATH}};

bool contains(std::string const &text, std::string const &part)
{
	return text.find(part) != std::string::npos;
}

TEST(Capture_tools, show_help_and_version_like_the_other_tools)
{
	Scratch_dir dir;
	for (Tool const &tool : capture_tools) {
		Outcome const help = Program_run::run(tool.path, dir, {"--help"});
		EXPECT_EQ(help.status, 0) << tool.name;
		// Searching backwards from position 0 can match only at the start, so this tests for a
		// prefix.
		EXPECT_EQ(help.out.rfind(std::string("Usage: ") + tool.name + " ", 0), 0u) << help.out;
		Outcome const version = Program_run::run(tool.path, dir, {"-V"});
		EXPECT_EQ(version.out, std::string(tool.name) + " (libzil) " + ZIL_VERSION_STRING + "\n");
	}
}

TEST(Capture_tools, wrong_options_are_usage_errors_with_status_2)
{
	Scratch_dir dir;
	struct Case {
		Tool tool;
		std::vector<std::string> args;
		char const *message;
	};
	Tool const decode = capture_tools[0], replay = capture_tools[1];
	// Messages are matched as parts of the error text, so some entries leave out the program's
	// name.
	Case const cases[] = {
	        {decode, {}, "zil-decode: no capture given"},
	        {decode, {"--bogus", "x"}, "zil-decode: unknown option '--bogus'"},
	        {decode, {"--exec", "3-1", "x"}, "zil-decode: invalid execution range '3-1'"},
	        {decode, {"--address", "0x1000", "x"}, "--address needs --raw"},
	        {decode, {"--raw", "b", "--address", "12k"}, "zil-decode: invalid address '12k'"},
	        {decode, {"a", "b"}, "zil-decode: unexpected argument 'b'"},
	        {replay, {}, "zil-replay: no capture given"},
	        {replay, {"--exec", "0", "x"}, "zil-replay: invalid execution '0'"},
	        {replay, {"--dump", "0x1000", "-o", "f", "x"}, "invalid ADDRESS:SIZE"},
	        {replay, {"--png", "0:10:4x4", "-o", "f", "x"}, "invalid ADDRESS:PITCH:WIDTHxHEIGHT"},
	        {replay, {"--dump", "0:4", "x"}, "--dump and --png need"},
	        {replay, {"-o", "f", "x"}, "-o needs --dump or --png"},
	};
	for (Case const &c : cases) {
		Outcome const run = Program_run::run(c.tool.path, dir, c.args);
		// Status 2 marks a wrong command line; input that cannot be read gives 1.
		EXPECT_EQ(run.status, 2) << c.tool.name << " " << c.message;
		EXPECT_TRUE(contains(run.err, c.message)) << run.err;
		EXPECT_TRUE(contains(run.err, std::string("Usage: ") + c.tool.name)) << run.err;
	}
}

TEST(Capture_tools, a_capture_that_cannot_be_read_is_named_with_offset_and_reason)
{
	Scratch_dir dir;
	std::string const bad = dir.path() + "/bad.capture";
	// The temporary stream is closed at the end of this statement, so the nine bytes are on disk
	// before a tool opens the file.
	std::ofstream(bad) << "ORVCAPT\n\x02";
	for (Tool const &tool : capture_tools) {
		Outcome const missing = Program_run::run(tool.path, dir, {dir.path() + "/none"});
		EXPECT_EQ(missing.status, 1) << tool.name;
		EXPECT_TRUE(contains(missing.err, dir.path() + "/none: offset 0: cannot open"))
		        << missing.err;
		Outcome const truncated = Program_run::run(tool.path, dir, {bad});
		EXPECT_EQ(truncated.status, 1) << tool.name;
		EXPECT_TRUE(contains(truncated.err, bad + ": offset 0: too short")) << truncated.err;
	}
}

/* zil-draw's run with a capture of its own; the capture's path */
std::string draw_captured(Scratch_dir const &dir)
{
	std::string const captures = dir.path() + "/captures";
	// The variable names the directory for captures; the file's name is chosen by the program and
	// has to be searched for below.
	Outcome const draw = Program_run::run(ZIL_DRAW_PATH, dir, {"-o", dir.path() + "/zil-draw.png"},
	                                      {"ORVANE_CAPTURE=" + captures});
	EXPECT_EQ(draw.status, 0) << draw.err;
	DIR *d = ::opendir(captures.c_str());
	std::string found;
	// Without the directory the path stays empty, which each test of the fixture asserts against
	// before using it.
	if (!d)
		return found;
	// If several names start with "zil-", the last one read wins, and the order of reading is not
	// defined.
	while (dirent *e = ::readdir(d))
		if (std::string(e->d_name).rfind("zil-", 0) == 0)
			found = captures + "/" + e->d_name;
	::closedir(d);
	return found;
}

// Each test makes a capture of its own, because the members are built anew for every test.
class Zil_draw_capture : public ::testing::Test
{
protected:
	Scratch_dir dir;
	// Must stay below dir: members are initialised in the order of declaration, and this one runs
	// zil-draw inside that directory.
	std::string capture = draw_captured(dir);
};

TEST_F(Zil_draw_capture, decodes_as_its_commands_with_their_targets)
{
	ASSERT_FALSE(capture.empty());
	Outcome const run = Program_run::run(ZIL_DECODE_PATH, dir, {capture});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_TRUE(contains(run.out, "execution 1: context ")) << run.out;
	// The batch starts exactly where its mapping does, hence the offset 0x0; the targets below are
	// resolved in the same way.
	EXPECT_TRUE(contains(run.out, "batch 0x400000000 (mapping 0x400000000 + 0x0), completed"));
	EXPECT_TRUE(contains(run.out, "0x400000000 +0x0  XY_COLOR_BLT (7 dwords)"));
	EXPECT_TRUE(contains(run.out, "Destination Base Address: 0x100000000 (mapping 0x100000000 + 0x0)"));
	EXPECT_TRUE(contains(run.out, "Source Base Address: 0x200000000 (mapping 0x200000000 + 0x0)"));
	EXPECT_TRUE(contains(run.out, "Color Depth: 32bpp (3)"));
	EXPECT_TRUE(contains(run.out, "MI_STORE_DATA_IMM (4 dwords)"));
	EXPECT_TRUE(contains(run.out, "Address: 0x300000000 (mapping 0x300000000 + 0x0)"));
	EXPECT_TRUE(contains(run.out, "MI_BATCH_BUFFER_END (1 dwords)"));

	Outcome const json = Program_run::run(ZIL_DECODE_PATH, dir, {"--json", capture});
	EXPECT_EQ(json.status, 0);
	std::size_t lines = 0;
	for (char c : json.out)
		lines += c == '\n';
	// The text output prints " dwords)" once for each command, which gives the number to expect
	// without fixing it here.
	std::size_t commands = 0;
	// Stepping on by one keeps the search from finding the same place again.
	for (std::size_t at = 0; (at = run.out.find(" dwords)", at)) != std::string::npos; at++)
		commands++;
	// The JSON output has one line for each command, so both forms must list equally many.
	EXPECT_EQ(lines, commands);
	EXPECT_EQ(json.out.rfind("{\"execution\":1,\"address\":\"0x400000000\",\"offset\":0,"
	                         "\"level\":0,\"name\":\"XY_COLOR_BLT\"",
	                         0),
	          0u)
	        << json.out.substr(0, 200);
}

TEST_F(Zil_draw_capture, replays_and_gives_the_pictures_pixels)
{
	ASSERT_FALSE(capture.empty());
	std::string const png = dir.path() + "/replay.png";
	// The pitch is in bytes: 640 pixels of 4 bytes make 2560.
	Outcome const run = Program_run::run(
	        ZIL_REPLAY_PATH, dir, {"--png", "0x100000000:2560:640x480", "-o", png, capture});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "zil-replay: 1 executions reproduced\n");
	Png_read::Picture drawn, replayed;
	ASSERT_TRUE(Png_read::read(dir.path() + "/zil-draw.png", drawn));
	ASSERT_TRUE(Png_read::read(png, replayed));
	EXPECT_EQ(replayed.width, 640u);
	EXPECT_EQ(replayed.height, 480u);
	// Compared inside EXPECT_TRUE, so a mismatch does not print more than a million bytes of
	// pixels.
	EXPECT_TRUE(replayed.rgba == drawn.rgba);
}

TEST_F(Zil_draw_capture, replay_dumps_memory_after_it)
{
	ASSERT_FALSE(capture.empty());
	std::string const out = dir.path() + "/marker";
	Outcome const run =
	        Program_run::run(ZIL_REPLAY_PATH, dir, {"--dump", "0x300000000:4", "-o", out, capture});
	EXPECT_EQ(run.status, 0) << run.err;
	std::ifstream in(out, std::ios::binary);
	std::vector<unsigned char> const bytes{std::istreambuf_iterator<char>(in),
	                                       std::istreambuf_iterator<char>()};
	// The marker is stored with its lowest byte first.
	EXPECT_EQ(bytes, (std::vector<unsigned char>{0x0D, 0xF0, 0x0D, 0x60})); /* 0x600DF00D */

	// Nothing in the capture is mapped here, so the dump fails as a whole with status 1, although
	// the same options worked above.
	Outcome const unmapped =
	        Program_run::run(ZIL_REPLAY_PATH, dir, {"--dump", "0x500000000:4", "-o", out, capture});
	EXPECT_EQ(unmapped.status, 1);
	EXPECT_TRUE(contains(unmapped.err, "0x4 bytes at 0x500000000 are not all mapped"));
}

/* a bare batch of MI_MATH and its end, as a file */
std::string math_batch(Scratch_dir const &dir)
{
	// An instruction holds its opcode from bit 20, the first operand from bit 10 and the second
	// from bit 0: 0x080, 0x20 and 3 give 0x08008003. The header's length field is the number of
	// instructions less one, so 5 is written as 4.
	std::uint32_t const dwords[] = {
	        0x0D000000 | 4,                        /* MI_MATH, 5 instructions */
	        0x080u << 20 | 0x20u << 10 | 0x3,      /* LOAD SRCA, REG3 */
	        0x481u << 20 | 0x21u << 10,            /* LOAD1 SRCB */
	        0x101u << 20,                          /* SUB */
	        0x580u << 20 | 0x0Fu << 10 | 0x32,     /* STOREINV REG15, ZF */
	        0x7FFu << 20 | 0x3Fu << 10 | 0x1,      /* no opcode */
	        0x05000000,                            /* MI_BATCH_BUFFER_END */
	};
	std::string const path = dir.path() + "/math.bin";
	// Written as raw dwords in the machine's byte order, with no capture header, so the file can
	// be read only with --raw.
	std::ofstream(path, std::ios::binary)
	        .write(reinterpret_cast<char const *>(dwords), sizeof(dwords));
	return path;
}

TEST(Capture_tools, decode_names_each_alu_instruction_with_its_operands)
{
	Scratch_dir dir;
	std::string const raw = math_batch(dir);
	// A raw file carries no address, so the command line supplies it.
	Outcome const text =
	        Program_run::run(ZIL_DECODE_PATH, dir, {"--raw", raw, "--address", "0x1000"});
	EXPECT_EQ(text.status, 0) << text.err;
	for (char const *line : {"    Instruction [0]: LOAD SRCA, REG3 (0x08008003)\n",
	                         "    Instruction [1]: LOAD1 SRCB (0x48108400)\n",
	                         "    Instruction [2]: SUB (0x10100000)\n",
	                         "    Instruction [3]: STOREINV REG15, ZF (0x58003c32)\n",
	                         "    Instruction [4]: unknown 0x7ff 0x3f, REG1 (0x7ff0fc01)\n"})
		EXPECT_TRUE(contains(text.out, line)) << line << text.out;

	Outcome const json = Program_run::run(ZIL_DECODE_PATH, dir,
	                                      {"--json", "--raw", raw, "--address", "0x1000"});
	EXPECT_EQ(json.status, 0) << json.err;
	// The value is the whole dword in decimal, 134250499 for 0x08008003. Known opcodes and
	// operands appear as strings and unknown ones as bare numbers, 2047 for 0x7ff and 63 for 0x3f,
	// so a reader can tell them apart by type.
	for (char const *part :
	     {"\"index\":0,\"value\":134250499,\"alu\":{\"opcode\":\"LOAD\",\"operands\":[\"SRCA\",\"REG3\"]}}",
	      "\"alu\":{\"opcode\":\"LOAD1\",\"operands\":[\"SRCB\"]}",
	      "\"alu\":{\"opcode\":\"SUB\",\"operands\":[]}",
	      "\"alu\":{\"opcode\":\"STOREINV\",\"operands\":[\"REG15\",\"ZF\"]}",
	      "\"alu\":{\"opcode\":2047,\"operands\":[63,\"REG1\"]}"})
		EXPECT_TRUE(contains(json.out, part)) << part << json.out;
}

} // namespace
