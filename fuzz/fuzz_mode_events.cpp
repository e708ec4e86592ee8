/*
 * zilHandleEvent over untrusted event records: the device's descriptor is a
 * pipe that holds the input's bytes.
 *
 * The first input byte picks the handler record: its version (0 to 5), which
 * handlers are set, or none at all. Handlers check that they are called only
 * where the version admits them (the page flip handler only where the one
 * with the CRTC is not admitted or not set), with the descriptor they were
 * given, and never for more records than the bytes read could hold.
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "zil_mode.h"

namespace
{

/* one read of the walk; a record is at least 8 bytes, a dispatched one 32 */
constexpr std::size_t read_size = 1024;
constexpr std::size_t dispatched_record = 32;

struct Seen {
	int fd = -1;
	int version = 0;
	bool flip_handler2 = false; /* set in the context */
	unsigned calls = 0;
} seen;

void called(int fd, int min_version)
{
	if (fd != seen.fd)
		Fuzz::fail("a handler was given another descriptor");
	if (seen.version < min_version)
		Fuzz::fail("a handler was called that the version does not admit");
	if (++seen.calls > read_size / dispatched_record)
		Fuzz::fail("more handler calls than records fit into one read");
}

void on_vblank(int fd, unsigned, unsigned, unsigned, void *)
{
	called(fd, 1);
}

void on_page_flip(int fd, unsigned, unsigned, unsigned, void *)
{
	called(fd, 2);
	if (seen.version >= 3 && seen.flip_handler2)
		Fuzz::fail("the page flip handler was called where the one with the CRTC is set");
}

void on_page_flip2(int fd, unsigned, unsigned, unsigned, unsigned, void *)
{
	called(fd, 3);
}

void on_sequence(int fd, std::uint64_t, std::uint64_t, std::uint64_t)
{
	called(fd, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
	Fuzz::Input input(data, size);
	std::uint8_t const pick = input.take<std::uint8_t>();

	/* bits 0-2: version; bits 3-6: which handlers are set; bit 7: no record */
	zilEventContext ctx{};
	ctx.version = pick % 8 > 5 ? 5 : pick % 8;
	if (pick & 0x08)
		ctx.vblank_handler = on_vblank;
	if (pick & 0x10)
		ctx.page_flip_handler = on_page_flip;
	if (pick & 0x20)
		ctx.page_flip_handler2 = on_page_flip2;
	if (pick & 0x40)
		ctx.sequence_handler = on_sequence;
	bool const no_context = pick & 0x80;

	/* a pipe holds 64 KiB at least: the write never blocks */
	std::size_t const bytes = input.left() > 4 * read_size ? 4 * read_size : input.left();
	int fds[2];
	if (pipe(fds) != 0)
		Fuzz::fail("no pipe");
	if (bytes && write(fds[1], input.rest(), bytes) != ssize_t(bytes))
		Fuzz::fail("short write to the pipe");
	close(fds[1]);

	seen = Seen{fds[0], ctx.version, ctx.page_flip_handler2 != nullptr, 0};
	int const result = zilHandleEvent(fds[0], no_context ? nullptr : &ctx);
	if (result != 0 && result != -1)
		Fuzz::fail("a result other than 0 and -1");
	if (bytes == 0 && result != 0)
		Fuzz::fail("an empty descriptor is not an error");
	close(fds[0]);
	return 0;
}
