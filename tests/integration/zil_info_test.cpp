// zil-info from end to end: it runs as a program of its own against the
// simulated GPU with its default device profile, and what it prints is read
// back line by line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

struct Info_run {
	int status; /* exit status, or -1 when the program did not exit */
	std::string out, err;
};

std::string file_text(std::string const &path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

/* A directory of the test's own, removed with everything in it. */
class Scratch_dir
{
	std::string _path;

public:
	Scratch_dir()
	{
		char const *tmp = std::getenv("TMPDIR");
		std::string pattern =
		        std::string(tmp && *tmp ? tmp : "/tmp") + "/zil-info-test-XXXXXX";
		std::vector<char> buf(pattern.begin(), pattern.end());
		buf.push_back('\0');
		if (!mkdtemp(buf.data()))
			throw std::runtime_error("mkdtemp failed");
		_path = buf.data();
	}
	~Scratch_dir()
	{
		std::error_code ignored;
		std::filesystem::remove_all(_path, ignored);
	}

	std::string const &path() const { return _path; }
};

/* Runs zil-info with the arguments; its VFS lives in dir, so that it shares
 * nothing with other tests. extra_env: more NAME=value settings. */
Info_run run_info(Scratch_dir const &dir, std::vector<std::string> args,
                  std::vector<std::string> extra_env = {})
{
	std::vector<std::string> env;
	for (char **e = environ; *e; e++) {
		std::string entry = *e;
		if (entry.rfind("ORVANE_", 0) != 0)
			env.push_back(entry);
	}
	env.push_back("ORVANE_VFS_ROOT=" + dir.path() + "/vfs");
	for (auto &e : extra_env)
		env.push_back(e);

	args.insert(args.begin(), ZIL_INFO_PATH);
	std::vector<char *> argv, envp;
	for (auto &a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	for (auto &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	std::string const out = dir.path() + "/stdout", err = dir.path() + "/stderr";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	pid_t pid;
	int const spawned =
	        posix_spawn(&pid, ZIL_INFO_PATH, &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0)
		return {-1, "", "spawn failed"};

	int wstatus = 0;
	while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
	}
	return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, file_text(out), file_text(err)};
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
	Scratch_dir dir;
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

} // namespace
