/*
 * Checks how settings are read from environment variables, parsed and replaced by setters. The
 * usual course is to set variables, call Settings::reset() so that they are read, and then compare
 * the getters, the list of problems and the captured log lines. Settings are shared by the
 * process, so the fixture saves and unsets the variables at the start and puts them back at the
 * end. The tests of the parsers call these directly and need neither the environment nor the
 * fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <unistd.h>

#include "host/base/settings.h"
#include "host/testing/test_log.h"

namespace Settings = Orvane::Host::Settings;
using Orvane::Host::Test_log::Capture;

namespace
{

/* Restores the environment variables and the settings after each test. */
struct Settings_test : testing::Test {
	// Must match the number of names; saved and present use the same index. Variables set by a
	// test but not listed here, such as ORVANE_CAP_BUDGET, have to be unset by that test.
	static constexpr int count = 11;
	char const *names[count] = {"ORVANE_VFS_ROOT", "ORVANE_DEV_GPU", "ORVANE_RAM_BUDGET",
	                            "ORVANE_SYSCTL",   "ORVANE_LOG",     "TMPDIR",
	                            "ORVANE_CAPTURE",  "ORVANE_CAPTURE_EXECS",
	                            "ORVANE_CAPTURE_ON_FAULT", "ORVANE_GPU_HANG_MS",
	                            "ORVANE_GPU_UNSIMULATED"};
	std::string saved[count];
	// Tells a variable that was unset from one that was set to nothing, which the saved text alone
	// cannot do.
	bool present[count] = {};

	// Clears the variables but does not read the settings again, so a test calls reset() before it
	// relies on defaults.
	void SetUp() override
	{
		for (int i = 0; i < count; i++) {
			char const *v = std::getenv(names[i]);
			present[i] = v != nullptr;
			saved[i] = v ? v : "";
			::unsetenv(names[i]);
		}
	}

	void TearDown() override
	{
		for (int i = 0; i < count; i++) {
			if (present[i])
				::setenv(names[i], saved[i].c_str(), 1);
			else
				::unsetenv(names[i]);
		}
		// Comes after the variables are back, so the settings are read from the real environment
		// again.
		Settings::reset();
	}
};

} // namespace

TEST_F(Settings_test, defaults_without_environment)
{
	Settings::reset();
	EXPECT_EQ(Settings::vfs_root(), "/tmp/orvane-vfs-" + std::to_string(::getuid()));
	EXPECT_TRUE(Settings::dev_gpu());
	// 8ULL << 30 is 8 GiB; the same default returns below for budgets that cannot be read.
	EXPECT_EQ(Settings::ram_budget(), 8ULL << 30);
	EXPECT_EQ(Settings::sysctl(), "");
	EXPECT_EQ(Settings::gpu_hang_ms(), 2500u);
	EXPECT_FALSE(Settings::gpu_skip_unsimulated());
}

TEST_F(Settings_test, engine_settings_come_from_the_environment)
{
	::setenv("ORVANE_GPU_HANG_MS", "40", 1);
	::setenv("ORVANE_GPU_UNSIMULATED", "skip", 1);
	Settings::reset();
	EXPECT_EQ(Settings::gpu_hang_ms(), 40u);
	EXPECT_TRUE(Settings::gpu_skip_unsimulated());
	::setenv("ORVANE_GPU_UNSIMULATED", "fault", 1);
	Settings::reset();
	EXPECT_FALSE(Settings::gpu_skip_unsimulated());
	EXPECT_TRUE(Settings::problems().empty());
	// Setters take effect at once, without a reset().
	Settings::set_gpu_hang_ms(7);
	Settings::set_gpu_skip_unsimulated(true);
	EXPECT_EQ(Settings::gpu_hang_ms(), 7u);
	EXPECT_TRUE(Settings::gpu_skip_unsimulated());
}

TEST_F(Settings_test, values_come_from_the_environment)
{
	::setenv("TMPDIR", "/var/tmp/", 1);
	::setenv("ORVANE_DEV_GPU", "0", 1);
	::setenv("ORVANE_RAM_BUDGET", "12345", 1);
	::setenv("ORVANE_SYSCTL", "hw.kiv.0.busid=pci:0000:00:02.0", 1);
	Settings::reset();
	// The slash at the end of TMPDIR is not doubled in the path.
	EXPECT_EQ(Settings::vfs_root(), "/var/tmp/orvane-vfs-" + std::to_string(::getuid()));
	EXPECT_FALSE(Settings::dev_gpu());
	EXPECT_EQ(Settings::ram_budget(), 12345u);
	EXPECT_EQ(Settings::sysctl(), "hw.kiv.0.busid=pci:0000:00:02.0");

	::setenv("ORVANE_VFS_ROOT", "/somewhere/else", 1);
	::setenv("ORVANE_DEV_GPU", "1", 1);
	// TMPDIR is still set here, so this also shows that an explicit root wins over it.
	Settings::reset();
	EXPECT_EQ(Settings::vfs_root(), "/somewhere/else");
	EXPECT_TRUE(Settings::dev_gpu());
}

TEST_F(Settings_test, malformed_budget_keeps_the_default)
{
	// A small k is not a unit, and the last number is too large for 64 bits. Each of them must
	// give the default, not zero or a cut-off value.
	for (char const *text : {"", "12k", "-5", "99999999999999999999999"}) {
		::setenv("ORVANE_RAM_BUDGET", text, 1);
		Settings::reset();
		EXPECT_EQ(Settings::ram_budget(), 8ULL << 30) << text;
	}
}

TEST_F(Settings_test, setters_replace_values_until_reset)
{
	Settings::reset();
	Settings::set_vfs_root("/x");
	Settings::set_dev_gpu(false);
	Settings::set_ram_budget(4096);
	Settings::set_sysctl("a=1");
	EXPECT_EQ(Settings::vfs_root(), "/x");
	EXPECT_FALSE(Settings::dev_gpu());
	EXPECT_EQ(Settings::ram_budget(), 4096u);
	EXPECT_EQ(Settings::sysctl(), "a=1");
	// Drops what the setters stored and reads the environment, where the fixture has unset these
	// variables, so the defaults return.
	Settings::reset();
	EXPECT_TRUE(Settings::dev_gpu());
	EXPECT_EQ(Settings::sysctl(), "");
}

TEST(Settings_parse, sizes_are_bytes_or_a_number_with_K_M_or_G_in_powers_of_1024)
{
	struct Case {
		char const *text;
		std::optional<std::uint64_t> value;
	};
	// The large values lie on both sides of the 64-bit limit. 17179869183G is (2^34 - 1) * 2^30 =
	// 2^64 - 2^30 and fits, while 17179869184G is exactly 2^64 and does not. Signs, spaces, small
	// letters and anything after the unit are refused.
	Case const cases[] = {
	        {"0", 0},
	        {"4096", 4096},
	        {"64K", 64ULL << 10},
	        {"16M", 16ULL << 20},
	        {"1G", 1ULL << 30},
	        {"18446744073709551615", UINT64_MAX},
	        {"17179869183G", 17179869183ULL << 30},
	        {"", std::nullopt},
	        {"abc", std::nullopt},
	        {"-5", std::nullopt},
	        {"+5", std::nullopt},
	        {" 5", std::nullopt},
	        {"5 ", std::nullopt},
	        {"1g", std::nullopt},
	        {"1KB", std::nullopt},
	        {"1T", std::nullopt},
	        {"K", std::nullopt},
	        {"0x10", std::nullopt},
	        {"1.5G", std::nullopt},
	        {"18446744073709551616", std::nullopt},
	        {"17179869184G", std::nullopt},
	};
	for (Case const &c : cases)
		EXPECT_EQ(Settings::parse_size(c.text), c.value) << "'" << c.text << "'";
}

TEST(Settings_parse, switches_are_1_0_yes_no_on_off_true_false)
{
	// Letter case does not matter for switches, unlike for the choices and the units of sizes.
	for (char const *text : {"1", "yes", "on", "true", "YES", "On", "True"})
		EXPECT_EQ(Settings::parse_on_off(text), true) << text;
	for (char const *text : {"0", "no", "off", "false", "NO", "Off", "FALSE"})
		EXPECT_EQ(Settings::parse_on_off(text), false) << text;
	// The whole text has to match, so short forms, added spaces and one letter too many fail. The
	// result is then empty, which callers must not confuse with off.
	for (char const *text : {"", "2", "y", "n", "enabled", "00", " 1", "1 ", "offf"})
		EXPECT_EQ(Settings::parse_on_off(text), std::nullopt) << "'" << text << "'";
}

TEST(Settings_parse, numbers_stay_within_their_bounds_and_choices_are_exact)
{
	// Both bounds belong to the range.
	EXPECT_EQ(Settings::parse_number("10", 1, 10), 10u);
	EXPECT_EQ(Settings::parse_number("1", 1, 10), 1u);
	EXPECT_EQ(Settings::parse_number("0", 1, 10), std::nullopt);
	EXPECT_EQ(Settings::parse_number("11", 1, 10), std::nullopt);
	// As a size, 1K would be 1024 and within the bounds, so it is the unit that is refused here.
	EXPECT_EQ(Settings::parse_number("1K", 1, 2000), std::nullopt);
	// The result is the position in the list, counted from 0, so the order of the choices carries
	// meaning.
	EXPECT_EQ(Settings::parse_choice("skip", {"fault", "skip"}), 1u);
	EXPECT_EQ(Settings::parse_choice("Skip", {"fault", "skip"}), std::nullopt);
	EXPECT_EQ(Settings::parse_choice("", {"fault", "skip"}), std::nullopt);
}

TEST(Settings_parse, ranges_are_first_to_last_from_1_or_one_number)
{
	struct Case {
		char const *text;
		std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
	};
	// A single number stands for both ends, so 7 gives 7 to 7. 0-4 starts below 1 and 5-3 runs
	// backwards; the others have a part missing, a space, a third number or a hexadecimal prefix.
	Case const cases[] = {{"3-5", {{3, 5}}},   {"7", {{7, 7}}},   {"1-1", {{1, 1}}},
	                      {"0-4", std::nullopt}, {"5-3", std::nullopt}, {"", std::nullopt},
	                      {"-4", std::nullopt},  {"3-", std::nullopt},  {" 3-5", std::nullopt},
	                      {"3-5-7", std::nullopt}, {"0x3", std::nullopt}};
	for (Case const &c : cases) {
		auto const r = Settings::parse_range(c.text);
		// Stops the test when only one side has a value, because c.range is dereferenced below
		// after a look at r alone.
		ASSERT_EQ(r.has_value(), c.range.has_value()) << c.text;
		if (r) {
			EXPECT_EQ(r->first, c.range->first) << c.text;
			EXPECT_EQ(r->last, c.range->second) << c.text;
		}
	}
}

TEST_F(Settings_test, capture_settings_come_from_the_environment)
{
	Settings::reset();
	EXPECT_EQ(Settings::capture_dir(), "");
	EXPECT_EQ(Settings::capture_execs().first, 1u);
	// Together with a first of 1, the default range leaves out no number from 1 up.
	EXPECT_EQ(Settings::capture_execs().last, UINT64_MAX);
	// 0 is what stands without the variable. Written into the variable it is refused, as the table
	// of unreadable values shows.
	EXPECT_EQ(Settings::capture_on_fault(), 0u);
	::setenv("ORVANE_CAPTURE", "/tmp/captures", 1);
	::setenv("ORVANE_CAPTURE_EXECS", "2-9", 1);
	::setenv("ORVANE_CAPTURE_ON_FAULT", "4", 1);
	Settings::reset();
	EXPECT_EQ(Settings::capture_dir(), "/tmp/captures");
	EXPECT_EQ(Settings::capture_execs().first, 2u);
	EXPECT_EQ(Settings::capture_execs().last, 9u);
	EXPECT_EQ(Settings::capture_on_fault(), 4u);
	EXPECT_TRUE(Settings::problems().empty());
}

TEST_F(Settings_test, sizes_with_units_are_read)
{
	// A budget of 0 is a value like others and not a problem. 64K is 64 * 1024 = 65536.
	for (auto const &[text, bytes] : {std::pair{"1G", 1ULL << 30}, std::pair{"64K", 65536ULL},
	                                  std::pair{"0", 0ULL}}) {
		::setenv("ORVANE_RAM_BUDGET", text, 1);
		Settings::reset();
		EXPECT_EQ(Settings::ram_budget(), bytes) << text;
		EXPECT_TRUE(Settings::problems().empty()) << text;
	}
}

TEST_F(Settings_test, switches_off_and_on_in_every_spelling)
{
	for (char const *text : {"0", "no", "off", "false"}) {
		::setenv("ORVANE_DEV_GPU", text, 1);
		Settings::reset();
		EXPECT_FALSE(Settings::dev_gpu()) << text;
	}
	for (char const *text : {"1", "yes", "on", "true"}) {
		::setenv("ORVANE_DEV_GPU", text, 1);
		Settings::reset();
		EXPECT_TRUE(Settings::dev_gpu()) << text;
	}
	// Looks at the state after the last reset(), so it speaks for the last spelling.
	EXPECT_TRUE(Settings::problems().empty());
}

TEST_F(Settings_test, a_value_that_cannot_be_read_is_one_error_line_naming_variable_value_and_what_it_takes)
{
	struct Case {
		char const *name;
		char const *text;
		// The full message, or null where the test checks just the beginning that the messages
		// share.
		char const *line;
	};
	Case const cases[] = {
	        {"ORVANE_RAM_BUDGET", "abc",
	         "ORVANE_RAM_BUDGET='abc' cannot be read: it takes a size in bytes, or a number "
	         "with the unit K, M or G (powers of 1024), such as 4096, 64K or 8G"},
	        {"ORVANE_RAM_BUDGET", "-5", nullptr},
	        {"ORVANE_RAM_BUDGET", "", nullptr},
	        {"ORVANE_DEV_GPU", "",
	         "ORVANE_DEV_GPU='' cannot be read: it takes 1/0, yes/no, on/off or true/false"},
	        {"ORVANE_DEV_GPU", "maybe", nullptr},
	        {"ORVANE_VFS_ROOT", "relative/root",
	         "ORVANE_VFS_ROOT='relative/root' cannot be read: it takes the absolute path of "
	         "a directory"},
	        {"ORVANE_VFS_ROOT", "", nullptr},
	        {"ORVANE_SYSCTL", "hw.a=1;novalue", nullptr},
	        {"ORVANE_SYSCTL", "=1", nullptr},
	        {"ORVANE_LOG", "zil.log", nullptr},
	        {"ORVANE_LOG", "", nullptr},
	        {"ORVANE_CAPTURE", "",
	         "ORVANE_CAPTURE='' cannot be read: it takes the path of a directory"},
	        {"ORVANE_CAPTURE_EXECS", "5-3",
	         "ORVANE_CAPTURE_EXECS='5-3' cannot be read: it takes FIRST-LAST with 1 <= FIRST "
	         "<= LAST, or one number, such as 3-5 or 7"},
	        {"ORVANE_CAPTURE_EXECS", "0", nullptr},
	        {"ORVANE_CAPTURE_EXECS", "3-", nullptr},
	        {"ORVANE_CAPTURE_ON_FAULT", "0", nullptr},
	        {"ORVANE_CAPTURE_ON_FAULT", "4K", nullptr},
	        {"ORVANE_GPU_HANG_MS", "0", nullptr},
	        {"ORVANE_GPU_HANG_MS", "2s", nullptr},
	        {"ORVANE_GPU_HANG_MS", "", nullptr},
	        {"ORVANE_GPU_UNSIMULATED", "Skip", nullptr},
	        {"ORVANE_GPU_UNSIMULATED", "", nullptr},
	};
	for (Case const &c : cases) {
		::setenv(c.name, c.text, 1);
		// Must exist before reset(), because that is the call that reads the variable and logs the
		// error.
		Capture capture;
		Settings::reset();
		auto const lines = capture.take();
		// The first line is used right below, so an empty result has to end the test here.
		ASSERT_EQ(lines.size(), 1u) << c.name << "=" << c.text;
		EXPECT_EQ(lines[0].level, Orvane::Log::Level::ERROR);
		if (c.line) {
			EXPECT_EQ(lines[0].text, c.line);
		}
		// rfind with position 0 can match only at the very start, so this asks whether the line
		// begins with the variable, its value and the common words.
		EXPECT_EQ(lines[0].text.rfind(std::string(c.name) + "='" + c.text + "' cannot be "
		                                                               "read: it takes ",
		                              0),
		          0u)
		        << lines[0].text;
		auto const problems = Settings::problems();
		ASSERT_EQ(problems.size(), 1u);
		EXPECT_EQ(problems[0].name, c.name);
		EXPECT_EQ(problems[0].value, c.text);
		// Asking for the problems must not log them a second time.
		EXPECT_TRUE(capture.take().empty()) << "logged once, when read";
		::unsetenv(c.name);
	}
}

TEST_F(Settings_test, each_value_that_cannot_be_read_is_a_problem_of_its_own_and_a_setter_mends_it)
{
	::setenv("ORVANE_RAM_BUDGET", "1 G", 1);
	::setenv("ORVANE_DEV_GPU", "nein", 1);
	Capture capture;
	Settings::reset();
	// One line for each of the two variables: a space before the unit and an unknown word.
	EXPECT_EQ(capture.take().size(), 2u);
	EXPECT_EQ(Settings::problems().size(), 2u);
	EXPECT_TRUE(Settings::dev_gpu()) << "the default stands meanwhile";
	// A setter removes the problem of its own variable and leaves the other, so the list goes from
	// two to one and then to none.
	Settings::set_ram_budget(1 << 20);
	ASSERT_EQ(Settings::problems().size(), 1u);
	EXPECT_EQ(Settings::problems()[0].name, "ORVANE_DEV_GPU");
	// Sets the value that already stood as the default; the problem goes nevertheless.
	Settings::set_dev_gpu(true);
	EXPECT_TRUE(Settings::problems().empty());
}

TEST_F(Settings_test, log_target_is_standard_error_off_or_a_file)
{
	using Kind = Settings::Log_target::Kind;
	Settings::reset();
	// The default without the variable.
	EXPECT_EQ(Settings::log_target().kind, Kind::standard_error);
	::setenv("ORVANE_LOG", "off", 1);
	Settings::reset();
	EXPECT_EQ(Settings::log_target().kind, Kind::off);
	::setenv("ORVANE_LOG", "/var/log/zil.log", 1);
	Settings::reset();
	EXPECT_EQ(Settings::log_target().kind, Kind::file);
	EXPECT_EQ(Settings::log_target().path, "/var/log/zil.log");
	::setenv("ORVANE_LOG", "./zil.log", 1);
	Settings::reset();
	char cwd[4096];
	ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
	// A relative path is joined to the working directory as written, so /work with ./zil.log gives
	// /work/./zil.log. A bare zil.log is among the values refused in the table above.
	EXPECT_EQ(Settings::log_target().path, std::string(cwd) + "/./zil.log");
	EXPECT_TRUE(Settings::problems().empty());
}

TEST_F(Settings_test, the_spins_and_the_capability_budget_are_numbers_within_their_bounds)
{
	struct Case {
		char const *name;
		char const *text;
		// The getter that belongs to the variable, so one loop can check three different settings.
		std::uint64_t (*get)();
		std::uint64_t value; /* the default when refused */
		bool refused;
	};
	// 10000 is the highest spin accepted here and 10001 falls back to 10. 64K is refused although
	// it would equal the default of 65536, so only the field refused tells that it was not read.
	Case const cases[] = {
	        {"ORVANE_GPU_COMPLETE_SPIN_US", "0", Settings::gpu_complete_spin_us, 0, false},
	        {"ORVANE_GPU_COMPLETE_SPIN_US", "10000", Settings::gpu_complete_spin_us, 10000, false},
	        {"ORVANE_GPU_COMPLETE_SPIN_US", "10001", Settings::gpu_complete_spin_us, 10, true},
	        {"ORVANE_GPU_COMPLETE_SPIN_US", "5us", Settings::gpu_complete_spin_us, 10, true},
	        {"ORVANE_GPU_ENGINE_SPIN_US", "3", Settings::gpu_engine_spin_us, 3, false},
	        {"ORVANE_GPU_ENGINE_SPIN_US", "-1", Settings::gpu_engine_spin_us, 8, true},
	        {"ORVANE_CAP_BUDGET", "8192", Settings::cap_budget, 8192, false},
	        {"ORVANE_CAP_BUDGET", "0", Settings::cap_budget, 65536, true},
	        {"ORVANE_CAP_BUDGET", "64K", Settings::cap_budget, 65536, true},
	};
	for (Case const &c : cases) {
		::setenv(c.name, c.text, 1);
		Capture capture;
		Settings::reset();
		EXPECT_EQ(c.get(), c.value) << c.name << "=" << c.text;
		EXPECT_EQ(Settings::problems().size(), c.refused ? 1u : 0u) << c.name << "=" << c.text;
		// A refused value is logged once, and an accepted one leaves the log empty.
		EXPECT_EQ(capture.take().size(), c.refused ? 1u : 0u);
		::unsetenv(c.name);
	}
	// The loop unsets each variable after reading it, so the last case still stands until this
	// call.
	Settings::reset();
	EXPECT_EQ(Settings::gpu_complete_spin_us(), 10u);
	EXPECT_EQ(Settings::gpu_engine_spin_us(), 8u);
	EXPECT_EQ(Settings::cap_budget(), 65536u);
}
