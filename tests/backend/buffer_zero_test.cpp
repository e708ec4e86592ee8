/*
 * A new buffer reads as zero whatever its size and wherever it lands: in
 * the range that a closed buffer of the same size left (written through
 * its CPU mapping or by the GPU), and in a chunk made for an earlier large
 * buffer. A closed range of a shared chunk keeps its pages in memory for
 * the next buffer; a large range gives them back to the host.
 */
#include <sys/stat.h>

#include "context_fixture.h"
#include "host/memory/dataspace_object.h"

using namespace Zil::Test;

namespace
{

constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;

/* Bytes of memory the chunk's memory file holds now. */
std::uint64_t resident(Gpu::Vram_allocation const &vram)
{
	auto *object = Orvane::Host::dataspace_object(vram.cap);
	struct stat st {
	};
	if (!object || ::fstat(object->fd(), &st) != 0)
		return ~std::uint64_t(0);
	return std::uint64_t(st.st_blocks) * 512;
}

/* The index of the first word that is not zero, or words. */
std::size_t first_not_zero(std::uint32_t const *at, std::size_t words)
{
	std::size_t i = 0;
	while (i < words && at[i] == 0)
		i++;
	return i;
}

} // namespace

class Buffer_zero : public Context_in_use
{
protected:
	std::uint32_t *words(std::uint32_t handle) { return static_cast<std::uint32_t *>(map(handle)); }
};

class Buffer_zero_sizes : public Buffer_zero, public ::testing::WithParamInterface<std::uint64_t>
{
};

TEST_P(Buffer_zero_sizes, a_new_buffer_in_the_range_of_a_closed_one_written_by_the_cpu_reads_as_zero)
{
	std::uint64_t const size = GetParam();
	std::size_t const count = size / 4;

	std::uint32_t const old = create(size);
	std::uint32_t *const at = words(old);
	ASSERT_NE(at, nullptr);
	for (std::size_t i = 0; i < count; i++)
		at[i] = 0xDEAD0000u | std::uint32_t(i);
	Gpu::Vram_allocation const was = vram_of(old);
	ASSERT_EQ(close(old), 0);

	std::uint32_t const next = create(size);
	Gpu::Vram_allocation const now = vram_of(next);
	EXPECT_EQ(now.id, was.id) << "the same chunk again";
	EXPECT_EQ(now.offset, was.offset) << "the same range again";
	std::uint32_t const *const fresh = words(next);
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(first_not_zero(fresh, count), count) << "of " << count << " words";
	EXPECT_EQ(close(next), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Buffer_zero_sizes,
                         ::testing::Values(4 * KiB, 1 * MiB, 16 * MiB, 17 * MiB));

TEST_F(Buffer_zero, a_new_buffer_in_the_range_of_one_the_gpu_filled_reads_as_zero)
{
	std::uint32_t const code =
	        batch_buffer(Batch().fill(0x100000, 64 * 4, 64, 64, 0xFFC0FFEE).end());
	std::uint32_t const target = create(64 * 64 * 4);
	ASSERT_EQ(execute(ctx, {{target, 0x100000}, {code, 0x10000}}), 0);
	Gpu::Vram_allocation const was = vram_of(target);
	ASSERT_EQ(close(target), 0);

	std::uint32_t const next = create(64 * 64 * 4);
	EXPECT_EQ(vram_of(next).offset, was.offset);
	std::uint32_t const *const fresh = words(next);
	ASSERT_NE(fresh, nullptr);
	EXPECT_EQ(first_not_zero(fresh, 64 * 64), 64u * 64);
}

TEST_F(Buffer_zero, a_closed_range_of_a_shared_chunk_stays_in_memory_and_a_large_one_goes_back)
{
	std::uint32_t const small = create(1 * MiB);
	std::uint32_t const large = create(17 * MiB);
	for (std::uint32_t handle : {small, large}) {
		std::uint32_t *const at = words(handle);
		ASSERT_NE(at, nullptr);
		std::memset(at, 0x5A, vram_of(handle).size);
	}
	/* copies that keep the chunks' memory files */
	Gpu::Vram_allocation const small_vram = vram_of(small), large_vram = vram_of(large);
	ASSERT_GE(resident(small_vram), 1 * MiB);
	ASSERT_GE(resident(large_vram), 17 * MiB);

	ASSERT_EQ(close(small), 0);
	ASSERT_EQ(close(large), 0);
	EXPECT_GE(resident(small_vram), 1 * MiB) << "zeros written, pages kept";
	EXPECT_LT(resident(large_vram), 1 * MiB) << "pages given back to the host";
}
