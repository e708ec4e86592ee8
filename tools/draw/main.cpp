/*
 * zil-draw: a GPU client of libzil. It asks the device who it is, draws a
 * picture with the GPU's 2D engine in a context of its own, reads the
 * pixels back through a CPU mapping and writes them to a PNG file.
 */
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>

#include <zil_backend.h>

#include "../client.h"
#include "batch.h"
#include "gpu.h"
#include "png_file.h"
#include "scene.h"

namespace
{

char const *const program = "zil-draw";

/* What the batch stores besides the picture, to show that it ran to its end. */
constexpr std::uint32_t marker_value = 0x600DF00D;

/* Where the buffers live in the context's GPU address space (soft pinned). */
constexpr std::uint64_t target_address = 0x100000000;
// The four addresses lie 4 GiB apart. The largest target, 8192 x 8192 pixels of 4 bytes, takes 256
// MiB and the sheet less, so no buffer reaches into the next one's range.
constexpr std::uint64_t sheet_address = 0x200000000;
constexpr std::uint64_t marker_address = 0x300000000;
constexpr std::uint64_t batch_address = 0x400000000;

constexpr std::uint64_t batch_bytes = 0x4000;

struct Options {
	std::string output = "zil-draw.png";
	unsigned width = 640, height = 480;
};

void usage(std::FILE *out)
{
	std::fprintf(
	        out,
	        "Usage: %s [-o FILE] [-s WIDTHxHEIGHT]\n"
	        "Draws a picture with the GPU through libzil and writes it as PNG.\n"
	        "\n"
	        "  -o, --output FILE        where to write the picture (default zil-draw.png)\n"
	        "  -s, --size WIDTHxHEIGHT  size of the picture in pixels, each from %u to %u\n"
	        "                           (default 640x480)\n"
	        "  -h, --help               show this text\n"
	        "  -V, --version            show the version of zil-draw and libzil\n"
	        "\n"
	        "The output file is checked before any work on the GPU starts.\n"
	        "Exits with 0 when the picture was written, 1 when a request to the device\n"
	        "or writing the file failed, 2 for wrong options.\n",
	        program, Draw::Scene::min_size, Draw::Scene::max_size);
}

// Reads the characters from text up to end as a decimal number. The value is stored before the
// range check, so the caller must go by the result and not by value.
bool parse_dimension(char const *text, char const *end, unsigned &value)
{
	// Six digits at most keep v at or below 999999, far from overflow. Leading zeros count too:
	// "0000640" is refused for its length.
	if (text == end || end - text > 6)
		return false;
	unsigned v = 0;
	for (char const *p = text; p != end; p++) {
		if (*p < '0' || *p > '9')
			return false;
		v = v * 10 + unsigned(*p - '0');
	}
	value = v;
	return v >= Draw::Scene::min_size && v <= Draw::Scene::max_size;
}

// Splits at the first 'x': "640x480" gives "640" and "480". A second 'x' ends up in the height,
// where the digit check refuses it.
bool parse_size(char const *text, unsigned &width, unsigned &height)
{
	char const *x = std::strchr(text, 'x');
	return x && parse_dimension(text, x, width) &&
	       parse_dimension(x + 1, x + std::strlen(x), height);
}

/* 0: go on, else the exit status */
int parse(int argc, char **argv, Options &options)
{
	static option const longs[] = {{"output", required_argument, nullptr, 'o'},
	                               {"size", required_argument, nullptr, 's'},
	                               {"help", no_argument, nullptr, 'h'},
	                               {"version", no_argument, nullptr, 'V'},
	                               {nullptr, 0, nullptr, 0}};
	opterr = 0;
	int c;
	// The leading ':' makes getopt_long answer ':' for a missing argument and '?' for an unknown
	// option, so that common_option can word the two differently.
	while ((c = getopt_long(argc, argv, ":o:s:hV", longs, nullptr)) != -1) {
		switch (c) {
		case 'o':
			options.output = optarg;
			break;
		case 's':
			if (!parse_size(optarg, options.width, options.height)) {
				std::fprintf(stderr,
				             "%s: invalid size '%s' (WIDTHxHEIGHT, %u to %u)\n",
				             program, optarg, Draw::Scene::min_size,
				             Draw::Scene::max_size);
				return Program::usage_status;
			}
			break;
		default:
			return Program::common_option(program, c, argv[optind - 1], usage);
		}
	}
	if (optind < argc) {
		return Program::usage_error(program, "unexpected argument", argv[optind], usage);
	}
	if (options.output.empty()) {
		std::fprintf(stderr, "%s: empty output path\n", program);
		return Program::usage_status;
	}
	return 0;
}

void print_identity(Client::Identity const &id)
{
	std::printf("device:   %s %d.%d.%d, chip id 0x%04x, revision %d\n", id.name.c_str(),
	            id.version_major, id.version_minor, id.version_patchlevel, id.chip_id,
	            id.revision);
	std::printf("          %d EUs in %d subslices (slice mask 0x%x, subslice mask 0x%x)\n",
	            id.eu_total, id.subslice_total, id.slice_mask, id.subslice_mask);
	Client::print_topology(id);
}

// Goes from the device's identity through buffers, recording, execution and the marker check to
// the PNG, and returns the exit status. A refused request leaves as Request_failed for main to
// report; the other failures print their own message and return 1, with the destructors releasing
// what was made.
int draw(Options const &options)
{
	Client::Identity const id = Client::identify();
	print_identity(id);

	Draw::Scene const scene(options.width, options.height);
	// Four bytes per pixel and no padding between rows: a width of 640 gives a pitch of 2560
	// bytes.
	unsigned const pitch = scene.width() * 4;
	unsigned const sheet_pitch = scene.sheet_width() * 4;

	// Declared before the buffers, so that on an early return it is destroyed after them, the same
	// order as the explicit release at the end.
	Draw::Context context;
	Draw::Gem_buffer target(std::uint64_t(pitch) * scene.height());
	Draw::Gem_buffer sheet(std::uint64_t(sheet_pitch) * scene.sheet_height());
	Draw::Gem_buffer marker(4096);
	Draw::Gem_buffer batch_buffer(batch_bytes);
	std::printf("context:  %u\n", context.id());
	std::printf("buffers:  render target %ux%u, handle %u at GPU 0x%" PRIx64 "\n",
	            scene.width(), scene.height(), target.handle(), target_address);
	std::printf("          sprite sheet %ux%u, handle %u at GPU 0x%" PRIx64 "\n",
	            scene.sheet_width(), scene.sheet_height(), sheet.handle(), sheet_address);
	std::printf("          marker, handle %u at GPU 0x%" PRIx64 "\n", marker.handle(),
	            marker_address);
	std::printf("          batch, handle %u at GPU 0x%" PRIx64 "\n", batch_buffer.handle(),
	            batch_address);

	// Both writes must come before the execution: the batch copies from the sheet, and a marker
	// that starts at 0 cannot pass for marker_value.
	scene.draw_sprites(sheet.cpu(), sheet_pitch);
	*static_cast<std::uint32_t *>(marker.cpu()) = 0;

	// The capacity is counted in dwords: 0x4000 bytes make 4096.
	Draw::Batch batch(batch_buffer.cpu(), batch_bytes / 4);
	try {
		scene.record(batch, {target_address, pitch}, {sheet_address, sheet_pitch});
		// Recorded after the drawing commands, so the marker is not stored by a batch that stops
		// among them.
		batch.store(marker_address, marker_value);
		batch.end();
	} catch (Draw::Batch::Overflow const &) {
		std::fprintf(stderr, "%s: the batch does not fit into %" PRIu64 " bytes\n", program,
		             batch_bytes);
		return 1;
	}
	std::printf("batch:    %u fills (XY_COLOR_BLT), %u copies (XY_SRC_COPY_BLT), "
	            "%u marker store (MI_STORE_DATA_IMM), %zu dwords\n",
	            batch.fills(), batch.copies(), batch.stores(), batch.dwords());

	// The recorded commands already contain these addresses and no relocations are passed along,
	// so each buffer must be placed exactly where the batch expects it.
	Draw::Placement const placements[] = {{&target, target_address},
	                                      {&sheet, sheet_address},
	                                      {&marker, marker_address},
	                                      {&batch_buffer, batch_address}};
	Draw::execute(context, placements, 4, std::uint32_t(batch.dwords() * 4));

	// Volatile forces a real load from the mapping, since the GPU changes this memory without the
	// compiler knowing.
	std::uint32_t const found = *static_cast<std::uint32_t volatile *>(marker.cpu());
	if (found != marker_value) {
		std::fprintf(stderr,
		             "%s: the batch did not complete: marker 0x%08x, expected 0x%08x\n",
		             program, found, marker_value);
		return 1;
	}
	std::printf("executed: EXECBUFFER2 in context %u, marker 0x%08x read back\n", context.id(),
	            found);

	// The pixels come straight from the target's mapping, so this has to happen before
	// target.close(), which drops the pointer.
	std::string const failure =
	        Draw::write_png(options.output, target.cpu(), scene.width(), scene.height(), pitch);
	if (!failure.empty()) {
		std::fprintf(stderr, "%s: %s\n", program, failure.c_str());
		return 1;
	}

	// Released by hand because the destructors would hide a refusal. One raised here ends the
	// program with status 1 even though the PNG is already written.
	batch_buffer.close();
	marker.close();
	sheet.close();
	target.close();
	context.destroy();
	std::printf("picture:  %ux%u written to %s\n", scene.width(), scene.height(),
	            options.output.c_str());
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	/* Lines reach the terminal in order with the platform log, which the
	 * backend also writes at exit. */
	std::setvbuf(stdout, nullptr, _IOLBF, 0);

	Options options;
	int const status = parse(argc, argv, options);
	// A negative status means that the help or the version was shown, which counts as success.
	if (status != 0)
		return status < 0 ? 0 : status;

	/* a file that cannot be written is told before the GPU does any work */
	std::string const unwritable = Draw::check_writable(options.output);
	if (!unwritable.empty()) {
		std::fprintf(stderr, "%s: %s\n", program, unwritable.c_str());
		return 1;
	}

	// Comes after the option and path checks, so wrong input never starts the platform. The result
	// is kept because report() takes it along with a failed request.
	Client::Start const start = Client::start(program);
	if (start == Client::Start::refused)
		return 1;
	try {
		return draw(options);
	} catch (Client::Request_failed const &failure) {
		Client::report(program, failure, start);
		return 1;
	}
}
