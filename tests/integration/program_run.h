/*
 * Running one of the command-line programs as a process of its own: in a
 * scratch directory of the test's own that holds its VFS root, with its
 * standard output and error captured.
 */
#ifndef ZIL_TESTS_INTEGRATION_PROGRAM_RUN_H
#define ZIL_TESTS_INTEGRATION_PROGRAM_RUN_H

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace Program_run
{

struct Outcome {
	int status; /* exit status, or -1 when the program did not exit */
	std::string out, err;
};

inline std::string file_text(std::string const &path)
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
	explicit Scratch_dir(char const *name = "zil-program-test")
	{
		char const *tmp = std::getenv("TMPDIR");
		std::string pattern =
		        std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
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
	Scratch_dir(Scratch_dir const &) = delete;
	Scratch_dir &operator=(Scratch_dir const &) = delete;

	std::string const &path() const { return _path; }
};

/* Runs the program with the arguments and this process's environment but
 * its ORVANE_ settings: its VFS root lies in dir, so that it shares nothing
 * with other tests. extra_env: more NAME=value settings (an ORVANE_VFS_ROOT
 * among them takes the place of dir's). */
inline Outcome run(char const *program, Scratch_dir const &dir, std::vector<std::string> args,
                   std::vector<std::string> const &extra_env = {})
{
	std::vector<std::string> env;
	for (char **e = environ; *e; e++) {
		std::string entry = *e;
		if (entry.rfind("ORVANE_", 0) != 0)
			env.push_back(entry);
	}
	bool const own_root = std::any_of(extra_env.begin(), extra_env.end(), [](auto const &e) {
		return e.rfind("ORVANE_VFS_ROOT=", 0) == 0;
	});
	if (!own_root)
		env.push_back("ORVANE_VFS_ROOT=" + dir.path() + "/vfs");
	env.insert(env.end(), extra_env.begin(), extra_env.end());

	args.insert(args.begin(), program);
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
	int const spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0)
		return {-1, "", "spawn failed"};

	int wstatus = 0;
	while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
	}
	return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, file_text(out), file_text(err)};
}

} // namespace Program_run

#endif
