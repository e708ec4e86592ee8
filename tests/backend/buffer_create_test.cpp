/*
 * Buffer creation and release: rounding, handles, placement in 16 MiB
 * chunks, the commands accepted without effect, and their log lines.
 */
#include <algorithm>
#include <cstring>

#include "backend_fixture.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;

namespace
{

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t CHUNK = 16 * MiB;
// 16 MiB / 4096 = 4096, so this many one-page buffers fill an ordinary chunk to the last byte and
// the next one has to go elsewhere.
constexpr std::uint64_t PAGES_PER_CHUNK = CHUNK / 4096;

// Gives the size of the whole dataspace behind the allocation's capability, that is of the chunk.
// vram.size covers just the one buffer's range in it, so the tests compare the two to tell which
// kind of chunk a buffer got.
std::uint64_t chunk_size(Gpu::Vram_allocation const &vram)
{
	return Orvane::dataspace_size(Orvane::static_cap_cast<Orvane::Dataspace>(vram.cap));
}

} // namespace

class Buffer_create : public Backend_test
{
};

struct Rounding {
	std::uint64_t requested;
	std::uint64_t allocated;
};

class Buffer_rounding : public Backend_test, public ::testing::WithParamInterface<Rounding>
{
};

TEST_P(Buffer_rounding, size_is_rounded_up_to_whole_pages)
{
	// The pad starts with a recognisable value because the request writes back the rounded size
	// and the handle, and this shows that it leaves the pad alone.
	zil_i915_gem_create arg{GetParam().requested, 0, 0xdeadbeef};
	ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), 0);
	EXPECT_EQ(arg.size, GetParam().allocated);
	EXPECT_EQ(arg.pad, 0xdeadbeefu);
	Gpu::Vram_allocation const vram = vram_of(arg.handle);
	EXPECT_EQ(vram.size, GetParam().allocated);
	EXPECT_EQ(vram.offset % 4096, 0u);
	// The end of the range may equal the chunk size but not pass it. For CHUNK + 1 this holds
	// because the chunk itself is made one page larger than usual.
	EXPECT_LE(vram.offset + vram.size, chunk_size(vram));
}

// The pairs sit on both sides of a page border and of the chunk border. 100000 bytes take 25
// pages, 25 * 4096 = 102400, while 4096 and CHUNK are whole pages already and stay as they are.
INSTANTIATE_TEST_SUITE_P(Sizes, Buffer_rounding,
                         ::testing::Values(Rounding{1, 4096}, Rounding{4096, 4096},
                                           Rounding{4097, 8192}, Rounding{100000, 102400},
                                           Rounding{CHUNK, CHUNK},
                                           Rounding{CHUNK + 1, CHUNK + 4096}));

TEST_F(Buffer_create, handles_count_up_and_are_not_reused)
{
	std::uint32_t handles[5];
	for (auto &handle : handles)
		handle = create(4096);
	// The handle counter belongs to the process and may have moved in earlier tests, so handles
	// are compared with the first one here and not with fixed numbers.
	for (int i = 1; i < 5; i++)
		EXPECT_EQ(handles[i], handles[0] + i);
	// Closing the newest handle is the strictest case: a scheme that takes the lowest free number
	// would hand out handles[4] again.
	EXPECT_EQ(close(handles[4]), 0);
	EXPECT_EQ(create(4096), handles[4] + 1);
}

TEST_F(Buffer_create, small_buffers_fill_chunk_0_before_chunk_1_is_made)
{
	std::vector<std::uint32_t> handles;
	for (std::uint64_t i = 0; i < PAGES_PER_CHUNK; i++)
		handles.push_back(create(4096));
	EXPECT_EQ(backend().chunk_count(), 1u);
	for (std::uint32_t handle : handles)
		ASSERT_EQ(vram_of(handle).id, 0u);

	// Buffer number 4097 is the first that finds no free page in chunk 0.
	std::uint32_t const overflow = create(4096);
	EXPECT_EQ(vram_of(overflow).id, 1u);
	EXPECT_EQ(backend().chunk_count(), 2u);

	/* a released range of chunk 0 serves the next buffer that fits */
	Gpu::Vram_allocation const released = vram_of(handles[100]);
	ASSERT_EQ(close(handles[100]), 0);
	std::uint32_t const refill = create(4096);
	EXPECT_EQ(vram_of(refill).id, 0u);
	EXPECT_EQ(vram_of(refill).offset, released.offset);
	// The refill made chunk 0 full again, so this page goes to chunk 1, which still has room. The
	// chunk count therefore stays at 2.
	EXPECT_EQ(vram_of(create(4096)).id, 1u);
	EXPECT_EQ(backend().chunk_count(), 2u);
}

TEST_F(Buffer_create, a_chunk_too_full_for_one_buffer_still_takes_a_smaller_one)
{
	std::vector<std::uint32_t> handles;
	for (std::uint64_t i = 0; i < PAGES_PER_CHUNK; i++)
		handles.push_back(create(4096));
	Gpu::Vram_allocation const hole = vram_of(handles[7]);
	ASSERT_EQ(close(handles[7]), 0); /* chunk 0 has one free page */

	EXPECT_EQ(vram_of(create(8192)).id, 1u) << "two pages do not fit chunk 0";
	Gpu::Vram_allocation const page = vram_of(create(4096));
	EXPECT_EQ(page.id, 0u) << "chunk 0 comes first for one page";
	EXPECT_EQ(page.offset, hole.offset);
	// The hole is used up again by now, so one more page has to come from chunk 1 behind the
	// 8192-byte buffer.
	EXPECT_EQ(vram_of(create(4096)).id, 1u);

	/* a page freed in chunk 0 is found again although chunk 1 served last */
	ASSERT_EQ(close(handles[3000]), 0);
	EXPECT_EQ(vram_of(create(4096)).id, 0u);
	EXPECT_EQ(backend().chunk_count(), 2u);
}

TEST_F(Buffer_create, live_ranges_of_a_chunk_never_overlap)
{
	std::vector<Gpu::Vram_allocation> ranges;
	for (std::uint64_t size : {4096ull, 12288ull, 65536ull, 4096ull, 1048576ull, 8192ull})
		ranges.push_back(vram_of(create(size)));
	for (std::size_t i = 0; i < ranges.size(); i++)
		for (std::size_t j = i + 1; j < ranges.size(); j++) {
			// Offsets count from the start of a chunk, so equal offsets in two different chunks
			// are no overlap.
			if (ranges[i].id != ranges[j].id)
				continue;
			// Ranges are half open: 0..4096 and 4096..16384 touch at 4096 and still count as
			// disjoint, since the first test is "less than or equal".
			bool const disjoint =
			        ranges[i].offset + ranges[i].size <= ranges[j].offset ||
			        ranges[j].offset + ranges[j].size <= ranges[i].offset;
			EXPECT_TRUE(disjoint) << "ranges " << i << " and " << j;
		}
}

TEST_F(Buffer_create, exactly_16_mi_b_fits_an_existing_chunk)
{
	// This buffer has to stay alive to the end. Without it chunk 0 would be empty and would take
	// the 16 MiB buffer itself.
	std::uint32_t const small = create(4096);
	/* chunk 0 has a page in use: the 16 MiB buffer needs chunk 1 */
	std::uint32_t const whole = create(CHUNK);
	Gpu::Vram_allocation const first = vram_of(whole);
	EXPECT_EQ(first.id, 1u);
	EXPECT_EQ(chunk_size(first), CHUNK);
	ASSERT_EQ(close(whole), 0);

	/* chunk 1 is free again and takes the next one, no chunk is made */
	Gpu::Vram_allocation const again = vram_of(create(CHUNK));
	EXPECT_EQ(again.id, 1u);
	EXPECT_EQ(backend().chunk_count(), 2u);
	(void)small;
}

TEST_F(Buffer_create, more_than_16_mi_b_gets_a_chunk_of_its_own_size_that_the_next_one_reuses)
{
	// One byte over 16 MiB rounds up to 16 MiB + 4096, a page more than an ordinary chunk holds,
	// so this is the smallest request that needs a chunk of special size.
	std::uint32_t const big = create(CHUNK + 1);
	Gpu::Vram_allocation const first = vram_of(big);
	EXPECT_EQ(first.id, 0u);
	EXPECT_EQ(first.offset, 0u);
	EXPECT_EQ(chunk_size(first), CHUNK + 4096);
	ASSERT_EQ(close(big), 0);

	/* chunk 0 is free and large enough: it takes the next one */
	Gpu::Vram_allocation const second = vram_of(create(CHUNK + 1));
	EXPECT_EQ(second.id, 0u);
	EXPECT_EQ(second.offset, 0u);
	EXPECT_EQ(backend().chunk_count(), 1u);
	/* a small buffer finds chunk 0 full and gets a chunk of 16 MiB */
	Gpu::Vram_allocation const small = vram_of(create(4096));
	EXPECT_EQ(small.id, 1u);
	EXPECT_EQ(chunk_size(small), CHUNK);
}

TEST_F(Buffer_create, a_large_buffer_goes_to_the_first_chunk_with_room_or_else_to_a_new_one)
{
	std::uint32_t const small = create(4096); /* chunk 0, 16 MiB */
	std::uint32_t const big = create(17 * MiB);
	EXPECT_EQ(vram_of(big).id, 1u) << "no room in chunk 0";
	EXPECT_EQ(chunk_size(vram_of(big)), 17 * MiB);
	// The close frees the range but keeps the chunk, so an empty chunk 1 of 17 MiB is there for
	// the next two requests to be tried against.
	ASSERT_EQ(close(big), 0);

	/* more than the free chunk 1 holds: a new chunk of its size */
	Gpu::Vram_allocation const bigger = vram_of(create(18 * MiB));
	EXPECT_EQ(bigger.id, 2u);
	EXPECT_EQ(chunk_size(bigger), 18 * MiB);

	/* chunk 1 comes before the new chunk 2 for what fits in both */
	Gpu::Vram_allocation const again = vram_of(create(17 * MiB));
	EXPECT_EQ(again.id, 1u);
	EXPECT_EQ(again.offset, 0u);
	// Chunks 0, 1 and 2 have 16, 17 and 18 MiB. The last request went back into the free 17 MiB
	// chunk instead of adding a fourth.
	EXPECT_EQ(backend().chunk_count(), 3u);
	(void)small;
}

TEST_F(Buffer_create, rounds_of_create_fill_and_close_of_a_17_mi_b_buffer_keep_one_chunk)
{
	constexpr std::uint64_t size = 17 * MiB;
	for (std::uint32_t round = 1; round <= 24; round++) {
		std::uint32_t const handle = create(size);
		auto *const at = static_cast<std::uint32_t *>(map(handle));
		ASSERT_NE(at, nullptr);
		// The size is in bytes and the fill in 32-bit words: 17 MiB / 4 = 4456448 words, the last
		// at index 4456447. Writing them all shows that the mapping covers the buffer to its end,
		// also when the chunk is reused.
		std::fill(at, at + size / 4, round);
		EXPECT_EQ(at[0], round);
		EXPECT_EQ(at[size / 4 - 1], round);
		ASSERT_EQ(close(handle), 0);
		// Checked inside the loop so that a chunk too many is reported with the round in which it
		// appeared.
		ASSERT_EQ(backend().chunk_count(), 1u) << "round " << round;
	}
	// count includes calls that raised an exception, so subtracting raised_count leaves the
	// successful ones. A chunk released and made anew in each round would keep the chunk count at
	// 1 but show 24 successes here.
	Orvane::Host::Test_gpu::Session const s = main_session();
	EXPECT_EQ(s.vram, 1u);
	/* the first chunk's calls, quota refusals included, and no more */
	EXPECT_EQ(s.count(Gpu::Op::ALLOC_VRAM) - s.raised_count(Gpu::Op::ALLOC_VRAM), 1u);
}

TEST_F(Buffer_create, rounded_size_0_fails_with_its_line_and_makes_no_chunk)
{
	// Besides 0 these are sizes whose rounding wraps in 64 bits. The last is 2^64 - 4095, the
	// smallest that does: adding 4095 gives 2^64, which is 0. One byte less is a whole number of
	// pages and would not wrap.
	for (std::uint64_t size : {std::uint64_t(0), ~std::uint64_t(0), ~std::uint64_t(0) - 4094}) {
		Capture capture;
		zil_i915_gem_create arg{size, 0x1234, 0};
		errno = 0;
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), -1) << size;
		EXPECT_EQ(errno, EINVAL);
		// A failed create must leave the caller's record as it was: the size is not replaced by
		// the rounded 0, and the handle keeps its preset value.
		EXPECT_EQ(arg.size, size);
		EXPECT_EQ(arg.handle, 0x1234u);
		EXPECT_EQ(texts(capture.take()),
		          std::vector<std::string>{"VRAM allocation of size 0KB failed"});
	}
	// Chunks are made on demand, so after nothing but failures there is still none.
	EXPECT_EQ(backend().chunk_count(), 0u);
	EXPECT_EQ(backend().buffer_count(), 0u);
}

TEST_F(Buffer_create, closing_twice_logs_the_invalid_handle)
{
	std::uint32_t const handle = create(4096);
	ASSERT_EQ(close(handle), 0);
	// The capture starts after the successful close, so the expected text comes from the second
	// one.
	Capture capture;
	errno = 0;
	EXPECT_EQ(close(handle), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(texts(capture.take()), std::vector<std::string>{"_free_buffer: invalid handle " +
	                                                          std::to_string(handle)});
}

TEST_F(Buffer_create, close_gives_back_all_heap_memory_of_the_buffer)
{
	create(4096); /* chunk 0 exists from here on */
	// Taken once chunk 0 exists, so that the memory for the chunk itself is not counted as part of
	// the buffers.
	std::size_t const before = backend().heap().consumed();
	auto cycle = [&](int count) {
		std::vector<std::uint32_t> handles;
		for (int i = 0; i < count; i++)
			handles.push_back(create(8192));
		// Shows that live buffers really are charged to this heap. Without this check the
		// comparisons below would also hold if the buffers took their memory from somewhere else.
		EXPECT_GE(backend().heap().consumed(), before + count * sizeof(Zil::Buffer));
		for (std::uint32_t handle : handles)
			ASSERT_EQ(close(handle), 0);
	};
	/* the range allocator may keep some bookkeeping for later, but what
	 * stays does not grow with the buffers that came and went */
	cycle(100);
	std::size_t const settled = backend().heap().consumed();
	// Ten times as many buffers are alive at once as in the first cycle. 1000 * 8192 bytes is
	// about 8 MB, which still fits chunk 0, so no second chunk adds memory of its own.
	cycle(1000);
	EXPECT_EQ(backend().heap().consumed(), settled);
	cycle(100);
	EXPECT_EQ(backend().heap().consumed(), settled);
}

TEST_F(Buffer_create, madvise_reports_retained_for_any_handle)
{
	std::uint32_t const handle = create(4096);
	// A live handle, one that the upward counter has not reached yet, and 0: the answer is the
	// same because it does not depend on the buffer.
	for (std::uint32_t h : {handle, handle + 1000, 0u}) {
		zil_i915_gem_madvise arg{h, 77, 0};
		ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_MADVISE, &arg), 0);
		EXPECT_EQ(arg.retained, 1u);
		EXPECT_EQ(arg.handle, h);
		EXPECT_EQ(arg.madv, 77u);
	}
}

TEST_F(Buffer_create, tiling_caching_and_domain_leave_their_records_untouched)
{
	std::uint32_t const handle = create(4096);
	unsigned long const codes[] = {ZIL_IOCTL_I915_GEM_SET_TILING,
	                               ZIL_IOCTL_I915_GEM_SET_CACHING,
	                               ZIL_IOCTL_I915_GEM_SET_DOMAIN};
	for (unsigned long code : codes) {
		// One block of bytes stands for the records of all three requests. It starts with a valid
		// handle and is otherwise a fixed pattern, so a write to any of its 32 bytes shows in the
		// comparison with the copy.
		unsigned char record[32];
		std::memset(record, 0x5a, sizeof(record));
		std::memcpy(record, &handle, sizeof(handle));
		unsigned char copy[32];
		std::memcpy(copy, record, sizeof(copy));
		Capture capture;
		EXPECT_EQ(request(code, record), 0) << std::hex << code;
		EXPECT_EQ(std::memcmp(record, copy, sizeof(record)), 0) << std::hex << code;
		EXPECT_TRUE(capture.take().empty());
	}
}

TEST(Buffer_handles, past_the_largest_32_bit_handle_create_fails_with_ENOSPC_and_makes_nothing)
{
	// Moving the handle counter to its end would leave later tests of this process without
	// handles, so the check runs in a process of its own. It returns a text for the first failure
	// and an empty one on success.
	expect_in_fresh_process([]() -> std::string {
		Temp_dir root;
		Orvane::Host::Settings::set_vfs_root(root.path());
		zil_init();
		// The counter is wider than a handle. Starting at 0xFFFFFFFE leaves exactly two values
		// that fit 32 bits; the next one, 0x100000000, must be refused and not cut down to 0.
		Zil::set_next_buffer_handle(0xFFFFFFFEull);
		std::vector<std::uint32_t> handles;
		for (int i = 0; i < 2; i++) {
			zil_i915_gem_create arg{4096, 0, 0};
			if (request(ZIL_IOCTL_I915_GEM_CREATE, &arg) != 0)
				return "a create below the largest handle failed";
			handles.push_back(arg.handle);
		}
		if (handles != std::vector<std::uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu})
			return "not the last two handles";
		Gpu::Connection &main = Zil::call()->main_connection();
		auto const before = Orvane::Host::Test_gpu::session(main);
		for (int i = 0; i < 2; i++) {
			// 64 MiB cannot fit the 16 MiB chunk made above, so a create that allocated before it
			// checked the handle would need a new chunk and show up in the ALLOC_VRAM count below.
			zil_i915_gem_create arg{64ull << 20, 0, 0};
			errno = 0;
			if (request(ZIL_IOCTL_I915_GEM_CREATE, &arg) != -1 || errno != ENOSPC)
				return "a create past the largest handle did not fail with ENOSPC";
			if (arg.handle != 0 || arg.size != 64ull << 20)
				return "the failed create wrote its record";
		}
		auto const after = Orvane::Host::Test_gpu::session(main);
		if (after.vram != before.vram || after.count(Gpu::Op::ALLOC_VRAM) !=
		                                         before.count(Gpu::Op::ALLOC_VRAM))
			return "the failed creates allocated VRAM";
		if (Zil::call()->buffer_count() != 2)
			return "the failed creates registered a buffer";
		// The failed creates must not disturb the two live buffers: both handles, the largest one
		// included, can still be closed.
		for (std::uint32_t handle : handles) {
			zil_gem_close close{handle, 0};
			if (request(ZIL_IOCTL_GEM_CLOSE, &close) != 0)
				return "the last buffers cannot be closed";
		}
		return "";
	});
}
