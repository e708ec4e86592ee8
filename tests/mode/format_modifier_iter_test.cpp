/* The (format, modifier) walk over hand-built format-modifier blobs. */
#include <gtest/gtest.h>

#include <utility>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

constexpr std::uint64_t invalid = 0x00FFFFFFFFFFFFFFull;
constexpr std::uint32_t F0 = 0x34325258, F1 = 0x34325241, F2 = 0x3231564e;
constexpr std::uint64_t M = 0x0100000000000001ull, N = 0x0100000000000002ull;

// Bit i of formats stands for the format at index offset + i, so one entry covers up to 64
// formats.
struct Entry {
	std::uint64_t formats;
	std::uint32_t offset;
	std::uint64_t modifier;
};

/* A blob of header, formats and modifier entries, laid out back to back
 * unless the offsets are given. */
struct Blob {
	// Owns the storage that blob.data points into. Do not copy a Blob: the copy's data would still
	// point at the original's bytes.
	std::vector<std::uint8_t> bytes;
	zilModePropertyBlob blob{};

	Blob(std::vector<std::uint32_t> const &formats, std::vector<Entry> const &entries)
	{
		zil_format_modifier_blob h{};
		h.count_formats = static_cast<std::uint32_t>(formats.size());
		h.formats_offset = sizeof h;
		h.count_modifiers = static_cast<std::uint32_t>(entries.size());
		// Entries follow the formats without padding, so an odd number of formats shifts them by 4
		// bytes.
		h.modifiers_offset = static_cast<std::uint32_t>(
		        sizeof h + formats.size() * sizeof(std::uint32_t));
		append(h);
		for (auto f : formats)
			append(f);
		for (auto const &e : entries) {
			zil_format_modifier m{};
			m.formats = e.formats;
			m.offset = e.offset;
			m.modifier = e.modifier;
			append(m);
		}
		// Has to follow the last append, since a growing vector may move its bytes and leave
		// blob.data dangling.
		update();
	}

	zil_format_modifier_blob header() const
	{
		zil_format_modifier_blob h;
		std::memcpy(&h, bytes.data(), sizeof h);
		return h;
	}

	// Overwrites the header in place. Neither the size nor the address of the bytes changes, so
	// update() is not needed afterwards.
	void set_header(zil_format_modifier_blob const &h)
	{
		std::memcpy(bytes.data(), &h, sizeof h);
	}

	void update()
	{
		blob.id = 1;
		blob.length = static_cast<std::uint32_t>(bytes.size());
		blob.data = bytes.data();
	}

	template <typename T> void append(T const &v)
	{
		auto const *p = reinterpret_cast<std::uint8_t const *>(&v);
		bytes.insert(bytes.end(), p, p + sizeof v);
	}

	// Walks from a zeroed iterator to the end. The limit of 1000 turns a walk that never ends into
	// a failed comparison instead of a hang.
	std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs()
	{
		std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
		zilModeFormatModifierIterator iter{};
		while (zilModeFormatModifierBlobIterNext(&blob, &iter) && out.size() < 1000)
			out.emplace_back(iter.fmt, iter.mod);
		return out;
	}
};

using Pairs = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

TEST(Format_modifier_iter, one_entry_for_two_formats_yields_both_then_ends)
{
	Blob b({F0, F1}, {{0b11, 0, M}});
	zilModeFormatModifierIterator iter{};
	ASSERT_TRUE(zilModeFormatModifierBlobIterNext(&b.blob, &iter));
	EXPECT_EQ(iter.fmt, F0);
	EXPECT_EQ(iter.mod, M);
	ASSERT_TRUE(zilModeFormatModifierBlobIterNext(&b.blob, &iter));
	EXPECT_EQ(iter.fmt, F1);
	EXPECT_EQ(iter.mod, M);
	// The call that reports the end must leave the iterator as it was after the last pair, byte
	// for byte.
	zilModeFormatModifierIterator last = iter;
	EXPECT_FALSE(zilModeFormatModifierBlobIterNext(&b.blob, &iter));
	EXPECT_EQ(std::memcmp(&iter, &last, sizeof iter), 0);
}

TEST(Format_modifier_iter, pairs_come_by_format_then_in_entry_order)
{
	// Mask 0b101 gives M to F0 and F2, and 0b111 gives N to all three. Formats form the outer loop
	// and entries the inner one, so F0 comes with both modifiers before F1 appears.
	Blob b({F0, F1, F2}, {{0b101, 0, M}, {0b111, 0, N}});
	EXPECT_EQ(b.pairs(), (Pairs{{F0, M}, {F0, N}, {F1, N}, {F2, M}, {F2, N}}));
}

TEST(Format_modifier_iter, the_invalid_modifier_is_passed_over)
{
	EXPECT_EQ(Blob({F0, F1}, {{0b11, 0, invalid}}).pairs(), Pairs{});
	// F0 has nothing but the invalid modifier, so the walk must move on to F1, skip the invalid
	// one there too and still find N.
	EXPECT_EQ(Blob({F0, F1}, {{0b11, 0, invalid}, {0b10, 0, N}}).pairs(), (Pairs{{F1, N}}));
}

TEST(Format_modifier_iter, the_mask_counts_from_the_entry_offset)
{
	// 70 formats exceed one 64-bit mask, so the last six need an entry with an offset. Each value
	// is 1000 plus its index, which makes the results easy to trace.
	std::vector<std::uint32_t> formats(70);
	for (std::uint32_t i = 0; i < 70; i++)
		formats[i] = 1000 + i;
	// Bits 40 and 63 would be lost in a 32-bit shift. With offset 64, bit 0 means index 64 and bit
	// 5 index 69, hence 1064 and 1069.
	EXPECT_EQ(Blob(formats, {{1ull << 40, 0, M}}).pairs(), (Pairs{{1040, M}}));
	EXPECT_EQ(Blob(formats, {{1ull << 63, 0, M}}).pairs(), (Pairs{{1063, M}}));
	EXPECT_EQ(Blob(formats, {{0b1, 64, M}, {1ull << 5, 64, N}}).pairs(),
	          (Pairs{{1064, M}, {1069, N}}));
	/* Format indices before the offset never match. */
	EXPECT_EQ(Blob(formats, {{~0ull, 69, M}}).pairs(), (Pairs{{1069, M}}));
}

TEST(Format_modifier_iter, no_formats_or_no_modifiers_yield_nothing)
{
	// The mask names index 0, but there is no such format to yield.
	EXPECT_EQ(Blob({}, {{1, 0, M}}).pairs(), Pairs{});
	EXPECT_EQ(Blob({F0}, {}).pairs(), Pairs{});
}

TEST(Format_modifier_iter, null_arguments_give_false)
{
	Blob b({F0}, {{1, 0, M}});
	zilModeFormatModifierIterator iter{};
	EXPECT_FALSE(zilModeFormatModifierBlobIterNext(nullptr, &iter));
	EXPECT_FALSE(zilModeFormatModifierBlobIterNext(&b.blob, nullptr));
	zilModePropertyBlob empty{};
	EXPECT_FALSE(zilModeFormatModifierBlobIterNext(&empty, &iter));
}

TEST(Format_modifier_iter, an_iterator_past_the_formats_gives_false)
{
	Blob b({F0, F1}, {{0b11, 0, M}});
	zilModeFormatModifierIterator iter{};
	// Equal to the number of formats, so one past the last valid index.
	iter.fmt_idx = 2;
	EXPECT_FALSE(zilModeFormatModifierBlobIterNext(&b.blob, &iter));
	iter = {};
	// One past the only entry while fmt_idx is 0. The call gives false and does not carry on with
	// F1.
	iter.mod_idx = 1;
	EXPECT_FALSE(zilModeFormatModifierBlobIterNext(&b.blob, &iter));
}

/* Blobs from the device are not trusted: nothing outside blob->length is
 * read, whatever the header claims. */
TEST(Format_modifier_iter, nothing_outside_the_blob_is_read)
{
	// Each case damages one header field of a blob that otherwise yields two pairs. The count of
	// 0x40000000 is chosen for its size: times 4 bytes it is 2^32, which becomes 0 in 32-bit
	// arithmetic and would pass a careless bounds check.
	struct Case {
		char const *name;
		void (*spoil)(zil_format_modifier_blob &h, std::uint32_t length);
	} const cases[] = {
	        {"formats offset beyond the blob",
	         [](zil_format_modifier_blob &h, std::uint32_t len) { h.formats_offset = len; }},
	        {"formats offset that wraps",
	         [](zil_format_modifier_blob &h, std::uint32_t) {
		         // Adding the 8 bytes of two formats wraps to 4 in 32 bits, which looks like an
		         // offset inside the blob.
		         h.formats_offset = 0xFFFFFFFCu;
	         }},
	        {"more formats than the blob holds",
	         [](zil_format_modifier_blob &h, std::uint32_t) { h.count_formats = 0x40000000u; }},
	        {"modifiers offset beyond the blob",
	         [](zil_format_modifier_blob &h, std::uint32_t len) { h.modifiers_offset = len; }},
	        {"modifiers offset that wraps",
	         [](zil_format_modifier_blob &h, std::uint32_t) {
		         // Just 16 below 2^32, less than one entry takes, so offset plus size wraps around
		         // to a small number.
		         h.modifiers_offset = 0xFFFFFFF0u;
	         }},
	        {"entry running past the end",
	         [](zil_format_modifier_blob &h, std::uint32_t len) {
		         // Leaves 8 bytes, enough for the mask but not for the offset and modifier of the
		         // entry.
		         h.modifiers_offset = len - 8;
	         }},
	};
	for (auto const &c : cases) {
		SCOPED_TRACE(c.name);
		Blob b({F0, F1}, {{0b11, 0, M}});
		auto h = b.header();
		c.spoil(h, b.blob.length);
		b.set_header(h);
		/* Copy into a buffer of exactly blob->length bytes, so that the
		 * sanitizers catch any read beyond it. */
		auto *heap = new std::uint8_t[b.bytes.size()];
		std::memcpy(heap, b.bytes.data(), b.bytes.size());
		// Only the blob's pointer changes; b.bytes keeps its own storage. The copy must outlive
		// pairs(), so it is deleted after the check.
		b.blob.data = heap;
		EXPECT_EQ(b.pairs(), Pairs{});
		delete[] heap;
	}
}

TEST(Format_modifier_iter, modifier_count_beyond_the_blob_stops_at_the_last_whole_entry)
{
	/* Two entries claimed, one present: the first yields, then the walk
	 * ends at the missing one. */
	Blob b({F0}, {{0b1, 0, M}});
	auto h = b.header();
	h.count_modifiers = 2;
	b.set_header(h);
	EXPECT_EQ(b.pairs(), (Pairs{{F0, M}}));
}

TEST(Format_modifier_iter, a_short_header_gives_false)
{
	Blob b({F0}, {{0b1, 0, M}});
	// One byte less than a header. The bytes are still in memory, so the stated length alone must
	// decide.
	b.blob.length = sizeof(zil_format_modifier_blob) - 1;
	EXPECT_EQ(b.pairs(), Pairs{});
}

} // namespace
