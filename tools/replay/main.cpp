/*
 * zil-replay: runs the executions of a capture again on the simulated GPU
 * and checks that each reproduces: the same outcome, and every mapping's
 * contents afterwards as the capture's digests say. Optionally writes
 * memory, or a 32-bit picture in it as PNG, after the replay.
 */
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "../capture_args.h"
#include "../program.h"
#include "orvane/vfs_gpu.h"
#include "replayer.h"

#ifdef ZIL_REPLAY_PNG
#include "../draw/png_file.h"
#endif

namespace
{

char const *const program = "zil-replay";

namespace Capture = Orvane::Host::Capture;

// A picture in GPU memory, with the pitch in bytes. parse_picture() lets through only sides from 1
// to 16384 and a pitch of at least four bytes per pixel of width.
struct Picture {
	std::uint64_t address;
	std::uint32_t pitch, width, height;
};

// After a successful parse() at most one of dump and png is set, and output is non-empty exactly
// when one of them is.
struct Options {
	std::string capture;
	// Left empty, every execution of the capture is replayed.
	std::optional<std::uint64_t> up_to;
	std::optional<std::pair<std::uint64_t, std::uint64_t>> dump; /* address, size */
	std::optional<Picture> png;
	std::string output;
};

void usage(std::FILE *out)
{
	std::fprintf(out,
	             "Usage: %s [--exec N] [--dump ADDRESS:SIZE | --png ADDRESS:PITCH:WIDTHxHEIGHT\n"
	             "       -o FILE] CAPTURE\n"
	             "Runs the executions of a capture again on the simulated GPU and checks them.\n"
	             "\n"
	             "  -e, --exec N              replay up to execution N\n"
	             "  -d, --dump ADDRESS:SIZE   write SIZE bytes of GPU memory at ADDRESS\n"
	             "                            after the replay to FILE\n"
	             "  -p, --png ADDRESS:PITCH:WIDTHxHEIGHT\n"
	             "                            write the 32-bit picture at ADDRESS after the\n"
	             "                            replay to FILE as PNG\n"
	             "  -o, --output FILE         where --dump or --png writes\n"
	             "  -h, --help                show this text\n"
	             "  -V, --version             show the version of zil-replay and libzil\n"
	             "\n"
	             "Addresses are of the context of the last replayed execution.\n"
	             "Exits with 0 when every execution reproduced, 1 naming the first execution\n"
	             "and mapping that differ (or when the capture or an output cannot be read\n"
	             "or written), 2 for wrong options.\n",
	             program);
}

int usage_error(char const *what, char const *arg)
{
	return Program::usage_error(program, what, arg, usage);
}

/* "A:B" split at the first ':' */
bool split(std::string const &text, std::string &first, std::string &rest)
{
	// Later colons stay in rest, which lets parse_picture() peel off one field per call.
	std::size_t const colon = text.find(':');
	if (colon == std::string::npos)
		return false;
	first = text.substr(0, colon);
	rest = text.substr(colon + 1);
	return true;
}

// Takes "4096:2560:640x480" apart into the address "4096", the pitch "2560" and the size
// "640x480", then splits the size at its first 'x'. Anything malformed or out of range gives an
// empty result.
std::optional<Picture> parse_picture(std::string const &text)
{
	std::string address, rest, pitch, size;
	if (!split(text, address, rest) || !split(rest, pitch, size))
		return std::nullopt;
	std::size_t const x = size.find('x');
	if (x == std::string::npos)
		return std::nullopt;
	auto const a = Capture_args::number(address), p = Capture_args::number(pitch);
	auto const w = Capture_args::number(size.substr(0, x)), h = Capture_args::number(size.substr(x + 1));
	// The order matters: each number is tested for presence before it is read, and the width is
	// bounded before it is multiplied, so *w * 4 is at most 65536. The limit on the pitch makes
	// the narrowing to 32 bits below lossless.
	if (!a || !p || !w || !h || !*w || !*h || *w > 16384 || *h > 16384 || *p > 0xFFFFFFFFu ||
	    *p < *w * 4)
		return std::nullopt;
	return Picture{*a, std::uint32_t(*p), std::uint32_t(*w), std::uint32_t(*h)};
}

/* 0: go on, -1: done, else the exit status */
int parse(int argc, char **argv, Options &o)
{
	static option const longs[] = {{"exec", required_argument, nullptr, 'e'},
	                               {"dump", required_argument, nullptr, 'd'},
	                               {"png", required_argument, nullptr, 'p'},
	                               {"output", required_argument, nullptr, 'o'},
	                               {"help", no_argument, nullptr, 'h'},
	                               {"version", no_argument, nullptr, 'V'},
	                               {nullptr, 0, nullptr, 0}};
	opterr = 0;
	int c;
	while ((c = getopt_long(argc, argv, ":e:d:p:o:hV", longs, nullptr)) != -1) {
		switch (c) {
		case 'e':
			o.up_to = Capture_args::number(optarg);
			// Refuses 0 as well as text that is no number, so the smallest accepted N is 1.
			if (!o.up_to || !*o.up_to)
				return usage_error("invalid execution", optarg);
			break;
		case 'd': {
			std::string address, size;
			std::optional<std::uint64_t> a, s;
			if (split(optarg, address, size)) {
				a = Capture_args::number(address);
				s = Capture_args::number(size);
			}
			// Text without a ':' leaves a and s empty and gets the same message. Sizes up to and
			// including 4 GiB pass; output() allocates that much in one piece.
			if (!a || !s || !*s || *s > (1ULL << 32))
				return usage_error("invalid ADDRESS:SIZE", optarg);
			o.dump = {{*a, *s}};
			break;
		}
		case 'p':
			o.png = parse_picture(optarg);
			if (!o.png)
				return usage_error("invalid ADDRESS:PITCH:WIDTHxHEIGHT", optarg);
			break;
		case 'o':
			o.output = optarg;
			break;
		default:
			return Program::common_option(program, c, argv[optind - 1], usage);
		}
	}
	if (optind >= argc) {
		std::fprintf(stderr, "%s: no capture given\n", program);
		usage(stderr);
		return Program::usage_status;
	}
	// Exactly one capture is taken; whatever follows it is refused.
	o.capture = argv[optind++];
	if (optind < argc)
		return usage_error("unexpected argument", argv[optind]);
	// The rules between options are checked only after the loop, because the options may come in
	// any order.
	if (o.dump && o.png)
		return usage_error("--dump and --png exclude each other:", "--png");
	if ((o.dump || o.png) && o.output.empty())
		return usage_error("--dump and --png need", "-o FILE");
	if (!o.dump && !o.png && !o.output.empty())
		return usage_error("-o needs --dump or --png:", o.output.c_str());
#ifndef ZIL_REPLAY_PNG
	// Refused before the replay starts, since output() has no PNG branch in this build.
	if (o.png) {
		std::fprintf(stderr, "%s: built without libpng: --png is not available\n", program);
		return Program::usage_status;
	}
#endif
	return 0;
}

// Returns an exit status, so that output() can pass it straight on.
int write_file(std::string const &path, std::vector<std::uint8_t> const &bytes)
{
	std::FILE *f = std::fopen(path.c_str(), "wb");
	// A failed open skips the write through the short circuit and ends in the same message as a
	// short write.
	bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	// fclose flushes what is still buffered, so its failure also means an incomplete file.
	if (f && std::fclose(f) != 0)
		ok = false;
	if (ok)
		return 0;
	std::fprintf(stderr, "%s: cannot write '%s': %s\n", program, path.c_str(),
	             std::strerror(errno));
	return 1;
}

// Reads GPU memory as the last replayed execution left it. With neither --dump nor --png there is
// nothing to write and the status is 0.
int output(Options const &o, Replay::Replayer const &replayer)
{
	if (o.dump) {
		std::vector<std::uint8_t> bytes(o.dump->second);
		// The whole range is read before the file is opened, so an unmapped range leaves an
		// existing output file untouched.
		if (!replayer.read(o.dump->first, bytes.size(), bytes.data())) {
			std::fprintf(stderr, "%s: %s bytes at %s are not all mapped\n", program,
			             Capture_args::hex(bytes.size()).c_str(),
			             Capture_args::hex(o.dump->first).c_str());
			return 1;
		}
		return write_file(o.output, bytes);
	}
#ifdef ZIL_REPLAY_PNG
	if (o.png) {
		Picture const &p = *o.png;
		// Rows are packed while reading: with a width of 640 and a pitch of 4096, 2560 bytes are
		// taken from every 4096, and row 2 starts 8192 bytes after the address. That is why
		// write_png() gets row as its pitch and not p.pitch.
		std::size_t const row = std::size_t(p.width) * 4;
		std::vector<std::uint8_t> pixels(row * p.height);
		for (std::uint32_t y = 0; y < p.height; y++)
			if (!replayer.read(p.address + std::uint64_t(y) * p.pitch, row,
			                   pixels.data() + y * row)) {
				std::fprintf(stderr, "%s: row %u of the picture at %s is not mapped\n",
				             program, y, Capture_args::hex(p.address).c_str());
				return 1;
			}
		std::string const failure =
		        Draw::write_png(o.output, pixels.data(), p.width, p.height, unsigned(row));
		if (!failure.empty()) {
			std::fprintf(stderr, "%s: %s\n", program, failure.c_str());
			return 1;
		}
	}
#endif
	return 0;
}

// Replays in the order of the file and stops at the first execution that differs, so the requested
// output is written only when everything replayed has reproduced.
int run(Options const &o)
{
	std::optional<Capture::Capture_file> const file = Capture_args::load(program, o.capture);
	if (!file)
		return 1;
	// One replayer serves all executions, and output() then reads from the same one.
	Replay::Replayer replayer(vfs_gpu_env(), *file);
	std::uint64_t replayed = 0;
	for (Capture::Capture_file::Execution const &e : file->executions()) {
		// Leaving the loop here relies on the executions being stored by rising number. With N = 3
		// the first number above 3 ends the replay; an N beyond the last one replays them all.
		if (o.up_to && e.exec.number > *o.up_to)
			break;
		// Holds one text per difference; all of this execution's are printed before the run gives
		// up.
		std::vector<std::string> const differs = replayer.replay(e);
		for (std::string const &what : differs)
			std::fprintf(stderr, "%s: execution %llu: %s\n", program,
			             (unsigned long long)e.exec.number, what.c_str());
		if (!differs.empty())
			return 1;
		replayed++;
	}
	std::printf("%s: %llu executions reproduced\n", program, (unsigned long long)replayed);
	return output(o, replayer);
}

} // namespace

int main(int argc, char **argv)
{
	std::setvbuf(stdout, nullptr, _IOLBF, 0);
	Options options;
	int const status = parse(argc, argv, options);
	if (status != 0)
		return status < 0 ? 0 : status;
	// Whatever is thrown while loading, replaying or writing ends in status 1. The second handler
	// takes what does not derive from std::exception and so has no message to show.
	try {
		return run(options);
	} catch (std::exception const &e) {
		std::fprintf(stderr, "%s: %s\n", program, e.what());
	} catch (...) {
		std::fprintf(stderr, "%s: platform exception\n", program);
	}
	return 1;
}
