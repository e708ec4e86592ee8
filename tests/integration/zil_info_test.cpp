// zil-info from end to end: it runs as a program of its own against the
// simulated GPU with its default device profile, and what it prints is read
// back line by line.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

namespace
{

using Program_run::Scratch_dir;
using Info_run = Program_run::Outcome;

Info_run run_info(Scratch_dir const &dir, std::vector<std::string> args,
                  std::vector<std::string> const &extra_env = {})
{
	return Program_run::run(ZIL_INFO_PATH, dir, std::move(args), extra_env);
}

std::vector<std::string> lines_of(std::string const &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

/* The parameter lines, "  <number> <meaning> <value> (0x<hex>)", by meaning:
 * the decimal and the hexadecimal value as printed. */
struct Printed_value {
	long decimal;
	unsigned long hex;
};

std::map<std::string, Printed_value> parameters(std::string const &out)
{
	std::regex const row(R"(^ +\d+ (.*\S) +(-?\d+) \(0x([0-9a-f]+)\)$)");
	std::map<std::string, Printed_value> found;
	for (std::string const &line : lines_of(out)) {
		std::smatch m;
		if (std::regex_match(line, m, row))
			found[m[1]] = {std::stol(m[2]), std::stoul(m[3], nullptr, 16)};
	}
	return found;
}

/* The line that starts with prefix, or "" */
std::string line_starting(std::string const &out, std::string const &prefix)
{
	for (std::string const &line : lines_of(out))
		if (line.rfind(prefix, 0) == 0)
			return line;
	return "";
}

class Zil_info : public ::testing::Test
{
protected:
	Scratch_dir dir{"zil-info-test"};
};

TEST_F(Zil_info, names_the_device_of_the_default_profile)
{
	Info_run const run = run_info(dir, {});
	ASSERT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(line_starting(run.out, "device:"),
	          "device:   i915 0.0.0, chip id 0x9a49, revision 1")
	        << run.out;
}

TEST_F(Zil_info, prints_the_parameters_of_the_default_profile)
{
	Info_run const run = run_info(dir, {});
	ASSERT_EQ(run.status, 0) << run.err;
	auto const params = parameters(run.out);

	struct Expected {
		char const *meaning;
		long value;
	};
	Expected const expected[] = {
	        {"chip id", 0x9a49},
	        {"revision", 1},
	        {"EU total", 96},
	        {"subslice total", 6},
	        {"slice mask", 0x1},
	        {"subslice mask", 0x3f},
	        {"timestamp frequency", 19200000},
	        {"has execbuffer2", 1},
	};
	for (Expected const &e : expected) {
		auto const found = params.find(e.meaning);
		ASSERT_NE(found, params.end()) << e.meaning << "\n" << run.out;
		EXPECT_EQ(found->second.decimal, e.value) << e.meaning;
		EXPECT_EQ(found->second.hex, static_cast<unsigned long>(e.value)) << e.meaning;
	}

	/* a parameter that the device refuses is named as such, not as a value */
	EXPECT_EQ(params.count("protected content"), 0u);
	EXPECT_NE(line_starting(run.out, "  58 protected content").find("not available"),
	          std::string::npos)
	        << run.out;
}

TEST_F(Zil_info, prints_the_aperture_topology_and_context_address_space)
{
	Info_run const run = run_info(dir, {});
	ASSERT_EQ(run.status, 0) << run.err;

	/* 4 GiB, none of it accounted as used */
	EXPECT_EQ(line_starting(run.out, "aperture:"),
	          "aperture: 4294967296 bytes, 4294967296 available");

	/* one slice of six subslices, twelve mask bytes of 0xff: 16 EUs each */
	EXPECT_EQ(line_starting(run.out, "topology:"),
	          "topology: 1 slice(s) of up to 6 subslices with up to 16 EUs each");
	EXPECT_EQ(line_starting(run.out, "          slice 0"),
	          "          slice 0, EUs per subslice: 16 16 16 16 16 16");
	EXPECT_EQ(line_starting(run.out, "          slice 1"), "");

	/* the 48-bit address space but its last page */
	EXPECT_EQ(line_starting(run.out, "context:"),
	          "context:  address space of 0xfffffffff000 bytes");
}

TEST_F(Zil_info, help_prints_the_usage_and_succeeds)
{
	for (char const *option : {"--help", "-h"}) {
		Info_run const run = run_info(dir, {option});
		EXPECT_EQ(run.status, 0) << option;
		EXPECT_EQ(run.out.rfind("Usage: zil-info", 0), 0u) << option << run.out;
		EXPECT_EQ(line_starting(run.out, "device:"), "") << option;
		EXPECT_EQ(run.err, "") << option;
	}
}

TEST_F(Zil_info, an_unknown_argument_prints_the_usage_to_stderr_and_fails)
{
	Info_run const run = run_info(dir, {"--verbose"});
	EXPECT_EQ(run.status, 2);
	EXPECT_EQ(run.out, "");
	EXPECT_NE(run.err.find("Usage: zil-info"), std::string::npos) << run.err;
}

TEST_F(Zil_info, without_a_gpu_node_names_the_failing_request_and_its_errno)
{
	Info_run const run = run_info(dir, {}, {"ORVANE_DEV_GPU=0"});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(line_starting(run.out, "device:"), "");
	EXPECT_NE(run.err.find("zil-info: ZIL_IOCTL_VERSION failed"), std::string::npos) << run.err;
	EXPECT_NE(run.err.find("(errno " + std::to_string(EIO) + ")"), std::string::npos)
	        << run.err;
}

TEST_F(Zil_info, a_budget_too_small_for_the_main_session_fails_with_its_reason)
{
	Info_run const run = run_info(dir, {}, {"ORVANE_RAM_BUDGET=4096"});
	EXPECT_EQ(run.status, 1) << "exits, does not abort";
	EXPECT_EQ(run.out, "");
	EXPECT_NE(run.err.find("zil-info: zil_init failed"), std::string::npos) << run.err;
}

} // namespace
