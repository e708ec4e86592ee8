/*
 * The parts of buffers that requests cannot drive into failure: a chunk
 * whose range cannot be set up, the release of a range whose chunk is
 * unknown, and a CPU mapping that the region map refuses.
 */
#include "backend_fixture.h"
#include "orvane/vfs_gpu.h"

using namespace Zil::Test;
using Orvane::Log;
using Orvane::Host::Test_log::Capture;
using Orvane::Host::Test_log::Line;

namespace
{

constexpr std::uint64_t MiB = 1024 * 1024;

/* A metadata allocator that never has room. */
class No_room : public Orvane::Allocator
{
public:
	void *alloc(std::size_t) override { throw Out_of_memory(); }
	void free(void *, std::size_t) override {}
	std::size_t consumed() const override { return 0; }
};

} // namespace

class Buffer_vram : public Backend_test
{
};

TEST_F(Buffer_vram, a_chunk_without_bookkeeping_warns_stays_registered_and_refuses_ranges)
{
	backend().main_connection().upgrade_ram(32 * MiB);
	Orvane::Id_space<Gpu::Vram> space;
	No_room md;

	Capture capture;
	{
		Gpu::Vram chunk(backend().main_connection(), md, space, 16 * MiB);
		EXPECT_EQ(capture.take(),
		          (std::vector<Line>{{Log::Level::WARNING,
		                              "unable to initialize Gpu::Vram allocator"}}));
		EXPECT_EQ(space.count(), 1u);
		EXPECT_EQ(chunk.id(), 0u);
		EXPECT_FALSE(chunk.alloc(4096).valid());
		EXPECT_EQ(main_session().vram, 1u) << "the VRAM was allocated all the same";
	}
	EXPECT_EQ(space.count(), 0u);
}

TEST_F(Buffer_vram, releasing_a_range_of_an_unknown_chunk_logs_and_changes_nothing)
{
	/* no _gpu_op around this allocator: quota for its chunk up front */
	backend().main_connection().upgrade_ram(32 * MiB);
	Capture capture;
	{
		Gpu::Vram_allocator allocator(backend().main_connection(), backend().heap());
		Gpu::Vram_allocation const held = allocator.alloc(4096);
		ASSERT_TRUE(held.valid());
		ASSERT_EQ(held.id, 0u);

		Gpu::Vram_allocation stray = held;
		stray.id = 7;
		allocator.free(stray);
		EXPECT_EQ(capture.take(),
		          (std::vector<Line>{{Log::Level::ERROR, "free: id 7 invalid"}}));

		/* chunk 0 still holds the range: the next one goes elsewhere */
		Gpu::Vram_allocation const next = allocator.alloc(4096);
		ASSERT_TRUE(next.valid());
		EXPECT_EQ(next.id, 0u);
		EXPECT_NE(next.offset, held.offset);
		EXPECT_EQ(allocator.chunk_count(), 1u);
	}
	EXPECT_EQ(capture.take(), (std::vector<Line>{{Log::Level::ERROR,
	                                              "ID space not empty at destruction time"}}));
}

struct Refused_mapping {
	char const *what;
	bool valid_cap;
	std::uint64_t offset; /* into the chunk */
};

class Buffer_vram_mapping : public Backend_test,
                            public ::testing::WithParamInterface<Refused_mapping>
{
};

TEST_P(Buffer_vram_mapping, a_refused_attachment_logs_and_leaves_the_buffer_unmapped)
{
	/* the capability of a real chunk, or none */
	Gpu::Vram_allocation vram = vram_of(create(4096));
	if (!GetParam().valid_cap)
		vram.cap = {};
	vram.offset = GetParam().offset;

	Orvane::Id_space<Zil::Buffer> space;
	Zil::Buffer buffer(vfs_gpu_env(), space, vram);
	Capture capture;
	EXPECT_FALSE(buffer.mmap(vfs_gpu_env())) << GetParam().what;
	EXPECT_EQ(buffer.local_addr, 0u) << GetParam().what;
	EXPECT_EQ(capture.take(),
	          (std::vector<Line>{{Log::Level::ERROR, "Zil::Buffer::mmap failed"}}))
	        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, Buffer_vram_mapping,
                         ::testing::Values(Refused_mapping{"no capability", false, 0},
                                           Refused_mapping{"range beyond the chunk", true,
                                                           16 * MiB}));
