/*
 * What every command-line program of libzil does alike: its short name in
 * messages, --version, usage errors with status 2 (getopt's own messages
 * are off, since they name the program by its full path), and the hint
 * that names ORVANE_DEV_GPU when the VFS offers no /dev/gpu.
 */
#ifndef ZIL_TOOLS_PROGRAM_H
#define ZIL_TOOLS_PROGRAM_H

#include <cstdio>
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

inline void dev_gpu_hint(char const *program)
{
	std::fprintf(stderr,
	             "%s: hint: the VFS offers no /dev/gpu; it is switched off by "
	             "ORVANE_DEV_GPU=0 (unset it to switch it on)\n",
	             program);
}

} // namespace Program

#endif
