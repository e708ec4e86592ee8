/*
 * zil-decode: prints the batches of a capture (or a bare batch file) as
 * the simulated GPU's command streamer meets them: each command's
 * address, offset, name and fields, through the engine's command table.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <getopt.h>
#include <iterator>
#include <string>
#include <vector>

#include "../capture_args.h"
#include "../program.h"
#include "print.h"

namespace
{

// Turns the command line into an Options record and takes one of two paths from it: a capture,
// whose executions are filtered and decoded one after the other, or a bare file, decoded as a
// single batch. Both paths build a Memory and meet in decode_from, which hands each command to the
// text or the JSON printer. Decoded output goes to stdout and errors to stderr.
char const *const program = "zil-decode";

namespace Capture = Orvane::Host::Capture;
namespace Format = Capture::Format;

// A non-empty raw selects the bare file; otherwise capture names the input. parse lets execs
// through only with a capture and address only with raw, so the decoding functions need not check
// the combination again.
struct Options {
	std::string capture;
	std::optional<Orvane::Host::Settings::Range> execs;
	bool json = false;
	std::string raw;
	std::uint64_t address = 0;
};

void usage(std::FILE *out)
{
	std::fprintf(out,
	             "Usage: %s [--exec N|FIRST-LAST] [--json] CAPTURE\n"
	             "       %s --raw FILE [--address A] [--json]\n"
	             "Prints the batches of a capture as named commands with their fields.\n"
	             "\n"
	             "  -e, --exec N|FIRST-LAST  only these executions (counted from 1)\n"
	             "  -j, --json               one JSON object per command (JSON Lines)\n"
	             "  -r, --raw FILE           decode a bare batch file instead of a capture\n"
	             "  -a, --address A          the GPU address of the bare batch (default 0)\n"
	             "  -h, --help               show this text\n"
	             "  -V, --version            show the version of zil-decode and libzil\n"
	             "\n"
	             "Exits with 0 when the input was decoded, 1 when it cannot be read,\n"
	             "2 for wrong options.\n",
	             program, program);
}

int usage_error(char const *what, char const *arg)
{
	return Program::usage_error(program, what, arg, usage);
}

/* 0: go on, -1: done, else the exit status */
int parse(int argc, char **argv, Options &o)
{
	static option const longs[] = {{"exec", required_argument, nullptr, 'e'},
	                               {"json", no_argument, nullptr, 'j'},
	                               {"raw", required_argument, nullptr, 'r'},
	                               {"address", required_argument, nullptr, 'a'},
	                               {"help", no_argument, nullptr, 'h'},
	                               {"version", no_argument, nullptr, 'V'},
	                               {nullptr, 0, nullptr, 0}};
	// getopt's own messages are switched off because usage_error and common_option do the
	// reporting. The leading colon in the short options makes a missing argument come back as ':'
	// instead of '?'.
	opterr = 0;
	// Tells a given --address from the default value, so that --address 0 without --raw is refused
	// too.
	bool address = false;
	int c;
	while ((c = getopt_long(argc, argv, ":e:jr:a:hV", longs, nullptr)) != -1) {
		switch (c) {
		case 'e':
			o.execs = Orvane::Host::Settings::parse_range(optarg);
			if (!o.execs)
				return usage_error("invalid execution range", optarg);
			break;
		case 'j':
			o.json = true;
			break;
		case 'r':
			o.raw = optarg;
			break;
		case 'a': {
			std::optional<std::uint64_t> const a = Capture_args::number(optarg);
			if (!a)
				return usage_error("invalid address", optarg);
			o.address = *a;
			address = true;
			break;
		}
		// Help, version, unknown options and missing arguments all end up here, and the result
		// ends parsing: options that follow are not looked at.
		default:
			return Program::common_option(program, c, argv[optind - 1], usage);
		}
	}
	if (o.raw.empty()) {
		if (address)
			return usage_error("--address needs --raw, not", "--address");
		if (optind >= argc) {
			std::fprintf(stderr, "%s: no capture given\n", program);
			usage(stderr);
			return Program::usage_status;
		}
		o.capture = argv[optind++];
	} else if (o.execs)
		return usage_error("--exec needs a capture, not", o.raw.c_str());
	// Taking the capture moved optind past it, so this catches a second file name, and with --raw
	// a first one.
	if (optind < argc)
		return usage_error("unexpected argument", argv[optind]);
	return 0;
}

// The fault text comes along for every command, but the printers write it only where the decoder
// has set at_fault.
void decode_from(Capture::Memory const &memory, std::uint64_t start, std::uint64_t execution,
                 std::optional<std::uint64_t> fault_at, std::string const &fault, bool json)
{
	Capture::decode(memory, start, fault_at, [&](Capture::Decoded_command const &c) {
		if (json)
			Decode::print_json(stdout, execution, c, fault);
		else
			Decode::print_command(stdout, c, fault);
	});
}

int decode_raw(Options const &o)
{
	std::ifstream in(o.raw, std::ios::binary);
	if (!in) {
		std::fprintf(stderr, "%s: %s: cannot open: %s\n", program, o.raw.c_str(),
		             std::strerror(errno));
		return 1;
	}
	std::vector<std::uint8_t> const bytes{std::istreambuf_iterator<char>(in),
	                                      std::istreambuf_iterator<char>()};
	Capture::Memory const memory(o.address, bytes.data(), bytes.size());
	// Decoding starts at the address the bytes were placed at, that is, at the first byte of the
	// file. Execution 0 makes print_json leave out the execution key.
	decode_from(memory, o.address, 0, std::nullopt, {}, o.json);
	return 0;
}

int decode_capture(Options const &o)
{
	std::optional<Capture::Capture_file> const file = Capture_args::load(program, o.capture);
	if (!file)
		return 1;
	// With --json neither this header nor the execution lines are printed, so that every line of
	// the output is a JSON object.
	if (!o.json)
		Decode::print_header(stdout, o.capture, *file);
	for (Capture::Capture_file::Execution const &e : file->executions()) {
		// Both ends of the range are included: with --exec 3-5, executions 2 and 6 are skipped and
		// 3, 4 and 5 are decoded.
		if (o.execs && (e.exec.number < o.execs->first || e.exec.number > o.execs->last))
			continue;
		Capture::Memory const memory(*file, e);
		if (!o.json)
			Decode::print_execution(stdout, e, memory);
		// There is no batch to walk here. The text output has already named the execution and its
		// state; the JSON output has no line for it.
		if (e.refused() || !e.batch_mapped())
			continue;
		// The address field counts only when its flag is set; otherwise the decoder is told that
		// there is no fault address.
		std::optional<std::uint64_t> fault_at;
		if (e.exec.flags & Format::EXEC_FAULT_ADDRESS)
			fault_at = e.exec.fault_address;
		std::string const fault = std::string(Capture::status_name(e.exec.status)) + ": " + e.text;
		decode_from(memory, e.exec.batch_address, e.exec.number, fault_at, fault, o.json);
	}
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	Options options;
	int const status = parse(argc, argv, options);
	// A negative status means that parse has already done all that was asked, which is a success
	// for the caller of the program.
	if (status != 0)
		return status < 0 ? 0 : status;
	try {
		return options.raw.empty() ? decode_capture(options) : decode_raw(options);
	} catch (std::bad_alloc const &) {
		std::fprintf(stderr, "%s: out of memory\n", program);
		return 1;
	}
}
