/*
 * What every command-line program of libzil does alike: its short name in
 * messages, --version, usage errors with status 2 (getopt's own messages
 * are off, since they name the program by its full path), and the hints
 * that name the setting behind a start that failed: ORVANE_DEV_GPU when
 * the VFS offers no /dev/gpu, ORVANE_RAM_BUDGET when the budget cannot pay
 * for the main GPU session, ORVANE_VFS_ROOT when the VFS root is refused,
 * and the error line of a setting that cannot be read.
 */
#ifndef ZIL_TOOLS_PROGRAM_H
#define ZIL_TOOLS_PROGRAM_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zil_version.h>

namespace Program
{

/* exit status of wrong options or arguments */
constexpr int usage_status = 2;

inline void print_version(char const *program)
{
	std::printf("%s (libzil) %s\n", program, ZIL_VERSION_STRING);
}

/* The message for what getopt_long answered with '?' or ':' (its option
 * string starts with ':'), naming the option as it was given. */
inline void option_error(char const *program, int answer, char const *given)
{
	if (answer == ':')
		std::fprintf(stderr, "%s: option '%s' needs an argument\n", program, given);
	else
		std::fprintf(stderr, "%s: unknown option '%s'\n", program, given);
}

/* Arguments of a program that takes no more than -h/--help and
 * -V/--version. Returns -1 when the program goes on (no arguments), else
 * its exit status: 0 after the help or the version, usage_status after an
 * argument it does not take (told, with the usage, on stderr). */
inline int only_help_and_version(char const *program, int argc, char **argv,
                                 void (*usage)(std::FILE *))
{
	if (argc < 2)
		return -1;
	char const *arg = argv[1];
	if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
		usage(stdout);
		return 0;
	}
	if (!std::strcmp(arg, "-V") || !std::strcmp(arg, "--version")) {
		print_version(program);
		return 0;
	}
	if (arg[0] == '-')
		option_error(program, '?', arg);
	else
		std::fprintf(stderr, "%s: unexpected argument '%s'\n", program, arg);
	usage(stderr);
	return usage_status;
}

/* the variable's text, or what stands for an unset one */
inline char const *setting_text(char const *name, char const *unset)
{
	char const *value = std::getenv(name);
	return value ? value : unset;
}

/* A usage error: "<program>: <what> '<arg>'" and the usage, on stderr;
 * answers usage_status. */
inline int usage_error(char const *program, char const *what, char const *arg,
                       void (*usage)(std::FILE *))
{
	std::fprintf(stderr, "%s: %s '%s'\n", program, what, arg);
	usage(stderr);
	return usage_status;
}

/* What getopt_long answered when it is none of the program's own options:
 * -h (the usage on stdout) and -V (the version) answer -1, anything else
 * is a usage error (its status). */
inline int common_option(char const *program, int answer, char const *given,
                         void (*usage)(std::FILE *))
{
	if (answer == 'h') {
		usage(stdout);
		return -1;
	}
	if (answer == 'V') {
		print_version(program);
		return -1;
	}
	option_error(program, answer, given);
	usage(stderr);
	return usage_status;
}

inline void dev_gpu_hint(char const *program)
{
	std::fprintf(stderr,
	             "%s: hint: the VFS offers no /dev/gpu; it is switched off by "
	             "ORVANE_DEV_GPU=%s (unset it to switch it on)\n",
	             program, setting_text("ORVANE_DEV_GPU", "0"));
}

/* The hint for a start that failed with -error (orvane_host_start), none
 * for a reason that no setting is behind. */
inline void start_hint(char const *program, int error)
{
	switch (error) {
	case ENODEV:
		dev_gpu_hint(program);
		break;
	case ENOMEM:
		std::fprintf(stderr,
		             "%s: hint: the component's budget, ORVANE_RAM_BUDGET=%s, cannot pay "
		             "for the main GPU session, which takes 1M; each context takes "
		             "another 1M and VRAM what it holds (unset it for the default, 8G)\n",
		             program, setting_text("ORVANE_RAM_BUDGET", "(unset)"));
		break;
	case EINVAL:
		std::fprintf(stderr,
		             "%s: hint: a setting of the host platform cannot be read; its "
		             "error line above names it and what it takes\n",
		             program);
		break;
	case EACCES:
		std::fprintf(stderr,
		             "%s: hint: the VFS root, ORVANE_VFS_ROOT=%s, is refused (the error "
		             "line above says why); name a directory of your own that only you "
		             "may write to, or unset it for the default\n",
		             program, setting_text("ORVANE_VFS_ROOT", "(unset)"));
		break;
	default:
		break;
	}
}

} // namespace Program

#endif
