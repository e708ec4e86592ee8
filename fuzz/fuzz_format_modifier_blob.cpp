/*
 * The format-modifier blob iterator over untrusted blobs: the input after
 * its first byte is the blob, in a heap block of exactly its length.
 *
 * First byte, bit 0: the walk starts at a (format, modifier) position taken
 * from the next 8 bytes instead of at the beginning.
 *
 * Each pair the walk returns must come from a later position than the one
 * before, name the format that the formats array holds at that position and
 * a valid modifier; the walk ends after at most one pair per position.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "zil_formats.h"
#include "zil_mode.h"

namespace
{

/* position of the next pair to look at, in walk order */
std::uint64_t position(zilModeFormatModifierIterator const &it, zil_format_modifier_blob const &h)
{
	return std::uint64_t(it.fmt_idx) * h.count_modifiers + it.mod_idx;
}

/* The format at index i of the formats array, which lies inside the blob. */
std::uint32_t format_at(std::uint8_t const *blob, std::size_t length,
                        zil_format_modifier_blob const &h, std::uint64_t i)
{
	std::uint64_t const at = h.formats_offset + i * sizeof(std::uint32_t);
	if (at + sizeof(std::uint32_t) > length)
		Fuzz::fail("a pair of a format outside the blob");
	std::uint32_t value;
	std::memcpy(&value, blob + at, sizeof value);
	return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
	Fuzz::Input input(data, size);
	std::uint8_t const flags = input.take<std::uint8_t>();
	zilModeFormatModifierIterator it{};
	if (flags & 1) {
		it.fmt_idx = input.take<std::uint32_t>();
		it.mod_idx = input.take<std::uint32_t>();
	}

	/* the blob, in a block of its own size: reads past it are seen */
	std::size_t const length = input.left();
	auto *const bytes = static_cast<std::uint8_t *>(std::malloc(length ? length : 1));
	if (!bytes)
		Fuzz::fail("out of memory");
	input.bytes(bytes, length);
	zilModePropertyBlob blob{};
	blob.id = 1;
	blob.length = std::uint32_t(length);
	blob.data = bytes;

	zil_format_modifier_blob h{};
	if (length >= sizeof h)
		std::memcpy(&h, bytes, sizeof h);

	std::uint64_t const positions = std::uint64_t(h.count_formats) * h.count_modifiers;
	std::uint64_t pairs = 0;
	std::uint64_t last = position(it, h);
	while (zilModeFormatModifierBlobIterNext(&blob, &it)) {
		if (length < sizeof h)
			Fuzz::fail("a pair from a blob without a header");
		if (++pairs > positions)
			Fuzz::fail("more pairs than positions");
		std::uint64_t const next = position(it, h);
		if (next <= last)
			Fuzz::fail("the walk does not move on");
		last = next;
		if (it.mod == ZIL_FORMAT_MOD_INVALID)
			Fuzz::fail("the invalid modifier was returned");
		/* the pair came from the position just before the next one */
		if (it.fmt != format_at(bytes, length, h, (next - 1) / h.count_modifiers))
			Fuzz::fail("a format that the formats array does not hold there");
	}

	/* a null blob or iterator ends every walk */
	if (zilModeFormatModifierBlobIterNext(nullptr, &it) ||
	    zilModeFormatModifierBlobIterNext(&blob, nullptr))
		Fuzz::fail("a walk without blob or iterator");
	std::free(bytes);
	return 0;
}
