// What every command-line program does alike: --version and --help, usage
// errors with status 2 under its short name, the hint that names
// ORVANE_DEV_GPU when /dev/gpu is switched off, with the library's own log
// line left as it is; and zil-draw's check of its output file before any
// GPU work.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include <zil_version.h>

#include "program_run.h"

namespace
{

using Program_run::Outcome;
using Program_run::Scratch_dir;

// The name is the short form a program prints about itself; the path is what gets spawned, and
// posix_spawn does not search PATH for it.
struct Tool {
	char const *name;
	char const *path;
};

// A program joins the list only when the build defines its path macro, so the loops over tools()
// adapt to a build that leaves one out.
std::vector<Tool> tools()
{
	std::vector<Tool> found;
#ifdef ZIL_DRAW_PATH
	found.push_back({"zil-draw", ZIL_DRAW_PATH});
#endif
#ifdef ZIL_INFO_PATH
	found.push_back({"zil-info", ZIL_INFO_PATH});
#endif
#ifdef ZIL_SELFCHECK_PATH
	found.push_back({"zil-selfcheck", ZIL_SELFCHECK_PATH});
#endif
	return found;
}

// rfind with position 0 can match only at index 0, so the text is not scanned further; a text
// shorter than start gives false.
bool starts_with(std::string const &text, std::string const &start)
{
	return text.rfind(start, 0) == 0;
}

class Tools : public ::testing::Test
{
protected:
	// Every test gets a new directory, but the runs inside one test share it. Each run truncates
	// the same stdout and stderr files, which is harmless because Outcome holds copies of their
	// text.
	Scratch_dir dir;

	// The tests loop over tools(), and a loop over an empty or shortened list would pass without
	// checking anything. A count that differs from the build's ends the test before its body runs.
	void SetUp() override { ASSERT_EQ(tools().size(), std::size_t(ZIL_TOOL_COUNT)); }
};

TEST_F(Tools, version_names_the_tool_and_the_library_version)
{
	for (Tool const &tool : tools()) {
		for (char const *option : {"--version", "-V"}) {
			Outcome const run = Program_run::run(tool.path, dir, {option});
			EXPECT_EQ(run.status, 0) << tool.name << " " << option;
			// The whole output is compared, so zil-draw must print exactly "zil-draw (libzil)
			// 1.3.0" and a newline, although it was started under its path.
			EXPECT_EQ(run.out,
			          std::string(tool.name) + " (libzil) " + ZIL_VERSION_STRING + "\n")
			        << tool.name;
			EXPECT_EQ(run.err, "") << tool.name;
		}
	}
	// The comparison above follows the macro wherever it goes; this literal pins it, so a new
	// library version has to be entered here too.
	EXPECT_STREQ(ZIL_VERSION_STRING, "1.3.0");
}

TEST_F(Tools, help_shows_the_usage_on_stdout_and_succeeds)
{
	for (Tool const &tool : tools()) {
		for (char const *option : {"--help", "-h"}) {
			Outcome const run = Program_run::run(tool.path, dir, {option});
			EXPECT_EQ(run.status, 0) << tool.name << " " << option;
			// The space after the name keeps a longer name with the same beginning from matching.
			EXPECT_TRUE(starts_with(run.out, std::string("Usage: ") + tool.name + " "))
			        << run.out;
			EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
			EXPECT_EQ(run.err, "") << tool.name;
		}
	}
}

TEST_F(Tools, a_wrong_option_or_argument_is_a_usage_error_under_the_short_name)
{
	// The message is the expected beginning of stderr, newline included; the usage text may follow
	// it.
	struct Case {
		std::vector<std::string> args;
		std::string message;
	};
	for (Tool const &tool : tools()) {
		std::string const name = tool.name;
		for (Case const &c : {Case{{"--bogus"}, name + ": unknown option '--bogus'\n"},
		                      Case{{"-q"}, name + ": unknown option '-q'\n"},
		                      Case{{"extra"}, name + ": unexpected argument 'extra'\n"}}) {
			Outcome const run = Program_run::run(tool.path, dir, c.args);
			EXPECT_EQ(run.status, 2) << name << " " << c.args[0];
			// argv[0] is the full path here, so a program that printed argv[0] instead of its
			// short name would fail this check.
			EXPECT_TRUE(starts_with(run.err, c.message)) << name << ":\n" << run.err;
			EXPECT_NE(run.err.find("Usage: " + name + " "), std::string::npos)
			        << run.err;
			EXPECT_EQ(run.out, "") << name;
		}
	}
}

TEST_F(Tools, with_dev_gpu_switched_off_the_failure_carries_a_hint_naming_ORVANE_DEV_GPU)
{
	std::string const library_line = "Error: '/dev/gpu' not accessible: try configure '<gpu>' "
	                                 "in 'dev' directory of VFS'\n";
	for (Tool const &tool : tools()) {
		// run() drops inherited ORVANE_ settings before it adds this one, so the caller's
		// environment cannot switch the device back on.
		Outcome const run = Program_run::run(tool.path, dir, {}, {"ORVANE_DEV_GPU=0"});
		EXPECT_EQ(run.status, 1) << tool.name;
		EXPECT_NE(run.err.find(std::string(tool.name) + ": hint: "), std::string::npos)
		        << run.err;
		EXPECT_NE(run.err.find("ORVANE_DEV_GPU=0"), std::string::npos) << run.err;
		// For zil-selfcheck only the hint is required, not the library's line.
		if (std::string(tool.name) != "zil-selfcheck") {
			/* the library's own line, as it always was */
			EXPECT_NE(run.err.find(library_line), std::string::npos) << run.err;
		}
	}
}

TEST_F(Tools, a_start_that_fails_carries_a_hint_naming_the_setting_behind_it)
{
	std::string const open_dir = dir.path() + "/open";
	ASSERT_EQ(mkdir(open_dir.c_str(), 0700), 0);
	// mkdir's mode is cut down by the umask, chmod's is not: with a umask of 022 the directory
	// would otherwise end up as 0755 and not be writable by others, which the last case depends
	// on.
	ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
	struct Case {
		std::string setting;
		std::string hint; /* in the hint line */
		std::string line; /* the library's own line, "" for none */
		bool vfs_user;    /* only the tools that use the VFS root */
	};
	// The two unreadable values share a general hint, and there the library's own line names the
	// setting. The VFS case replaces the root that run() would otherwise place in dir.
	Case const cases[] = {
	        {"ORVANE_RAM_BUDGET=4096", "ORVANE_RAM_BUDGET=4096", "", false},
	        {"ORVANE_RAM_BUDGET=abc", "a setting of the host platform cannot be read",
	         "Error: ORVANE_RAM_BUDGET='abc' cannot be read: it takes a size", false},
	        {"ORVANE_DEV_GPU=nope", "a setting of the host platform cannot be read",
	         "Error: ORVANE_DEV_GPU='nope' cannot be read: it takes 1/0", false},
	        {"ORVANE_VFS_ROOT=" + open_dir + "/vfs", "ORVANE_VFS_ROOT=" + open_dir + "/vfs",
	         "is writable by others: refused", true},
	};
	for (Case const &c : cases) {
		for (Tool const &tool : tools()) {
			if (c.vfs_user && std::string(tool.name) == "zil-selfcheck")
				continue;
			std::vector<std::string> args;
			// The explicit output keeps a picture, should one be written, inside the scratch
			// directory.
			if (std::string(tool.name) == "zil-draw")
				args = {"-o", dir.path() + "/frame.png"};
			Outcome const run = Program_run::run(tool.path, dir, args, {c.setting});
			EXPECT_EQ(run.status, 1) << tool.name << " " << c.setting;
			std::size_t const hint = run.err.find(std::string(tool.name) + ": hint: ");
			// This has to be fatal, because the next check uses the position found as its starting
			// point.
			ASSERT_NE(hint, std::string::npos) << tool.name << "\n" << run.err;
			// The search starts at the hint, so an earlier line that quotes the same setting
			// cannot satisfy it.
			EXPECT_NE(run.err.find(c.hint, hint), std::string::npos) << run.err;
			EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
		}
	}
}

// The counterpart of the failure tests: with the default settings the programs succeed, and a hint
// printed regardless of failure would show up here.
TEST_F(Tools, with_dev_gpu_offered_no_hint_is_given)
{
	for (Tool const &tool : tools()) {
		std::vector<std::string> args;
		if (std::string(tool.name) == "zil-draw")
			args = {"-o", dir.path() + "/frame.png"};
		Outcome const run = Program_run::run(tool.path, dir, args);
		EXPECT_EQ(run.status, 0) << tool.name << run.err;
		EXPECT_EQ(run.err.find("hint"), std::string::npos) << run.err;
	}
}

#ifdef ZIL_DRAW_PATH
TEST_F(Tools, zil_draw_refuses_an_output_it_cannot_write_before_any_gpu_work)
{
	std::string const readonly_dir = dir.path() + "/readonly";
	ASSERT_EQ(mkdir(readonly_dir.c_str(), 0500), 0);
	bool const root = geteuid() == 0; /* root writes everywhere */

	// A missing parent and a path that is itself a directory are refused for root as well; the
	// read-only directory stops only other users.
	std::vector<std::string> outputs = {dir.path() + "/missing/dir/frame.png", dir.path()};
	if (!root)
		outputs.push_back(readonly_dir + "/frame.png");
	for (std::string const &output : outputs) {
		Outcome const run = Program_run::run(ZIL_DRAW_PATH, dir, {"-o", output});
		EXPECT_EQ(run.status, 1) << output;
		EXPECT_TRUE(starts_with(run.err, "zil-draw: cannot open '" + output + "': "))
		        << run.err;
		/* nothing was asked of the device: no identity, no context */
		EXPECT_EQ(run.out, "") << run.out;
	}
	// When run as root this path was never tried, so the check then holds without proving
	// anything.
	EXPECT_NE(access((readonly_dir + "/frame.png").c_str(), F_OK), 0);
}

TEST_F(Tools, zil_draw_an_option_without_its_argument_is_a_usage_error)
{
	// The option comes last with nothing after it, and the status is 2 for wrong usage, not the 1
	// of a failed run.
	Outcome const run = Program_run::run(ZIL_DRAW_PATH, dir, {"-o"});
	EXPECT_EQ(run.status, 2);
	EXPECT_TRUE(starts_with(run.err, "zil-draw: option '-o' needs an argument\n")) << run.err;
}

TEST_F(Tools, zil_draw_leaves_an_existing_output_in_place_when_the_gpu_work_fails)
{
	std::string const png = dir.path() + "/old.png";
	{
		std::FILE *f = std::fopen(png.c_str(), "w");
		ASSERT_NE(f, nullptr);
		std::fputs("old", f);
		// Closing flushes the buffered text to the file before the program looks at it.
		std::fclose(f);
	}
	// The output is writable, so the early check of the path passes and the failure comes from the
	// switched-off device.
	Outcome const run = Program_run::run(ZIL_DRAW_PATH, dir, {"-o", png}, {"ORVANE_DEV_GPU=0"});
	EXPECT_EQ(run.status, 1);
	// An early check that opened the file with truncation would leave it empty, and this
	// comparison would catch that.
	EXPECT_EQ(Program_run::file_text(png), "old");
}
#endif

} // namespace
