/*
 * The batch's commands come through the context's address space, from the
 * GPU address where its VRAM offset is mapped: a batch reaches only what
 * its context mapped.
 */
#include "streamer_fixture.h"

namespace Streamer_test
{
namespace
{

TEST_F(Streamer, batch_does_not_run_on_into_the_next_buffer_of_its_chunk)
{
	/* one chunk holds two buffers; the context mapped only the first */
	Cpu_vram chunk(env, *gpu, 3, 0x2000);
	gpu->map_gpu(3, 0x1000, 0, 0x400000);
	std::memset(chunk.bytes(), 0, 0x1000); /* MI_NOOPs, no end */
	Batch foreign;
	foreign.store(data_va, 0x5ec7e7).end();
	chunk.put(0x1000, foreign);

	Gpu::Sequence_number const seqno = run(*gpu, 3, 0);
	EXPECT_EQ(data.dword(0), 0u) << "the foreign buffer's store ran";
	ASSERT_EQ(seen().faults.size(), 1u);
	EXPECT_EQ(seen().faults[0].seqno, seqno);
	EXPECT_EQ(seen().faults[0].message, "unmapped address 0x401000 at 0x400000+0x1000");
}

TEST_F(Streamer, batch_runs_from_where_its_offset_is_mapped)
{
	/* the second page of the chunk is mapped below the first */
	Cpu_vram chunk(env, *gpu, 3, 0x2000);
	gpu->map_gpu(3, 0x1000, 0x1000, 0x400000);
	gpu->map_gpu(3, 0x1000, 0, 0x401000);
	Batch b;
	b.store(data_va, 1).jump(0x401000); /* on into the mapping of the first page */
	chunk.put(0x1000, b);
	chunk.put(0, Batch().store(data_va + 4, 2).end());
	run(*gpu, 3, 0x1000);
	EXPECT_EQ(seen().faults.size(), 0u);
	EXPECT_EQ(data.dword(0), 1u);
	EXPECT_EQ(data.dword(4), 2u);
}

TEST_F(Streamer, batch_that_is_not_mapped_faults_without_running)
{
	Cpu_vram unmapped(env, *gpu, 3, 0x1000);
	unmapped.put(0, Batch().store(data_va, 1).end());
	run(*gpu, 3, 0x40);
	EXPECT_EQ(data.dword(0), 0u);
	ASSERT_EQ(seen().faults.size(), 1u);
	EXPECT_EQ(seen().faults[0].message, "batch at offset 0x40 of VRAM 3 is not mapped");
}

TEST_F(Streamer, batch_sees_a_cpu_write_to_its_mapping)
{
	/* the commands are read where the context maps them, as the CPU wrote them */
	batch.put(0, Batch().store(data_va, 7).end());
	run(*gpu, 1, 0);
	batch.put(0, Batch().store(data_va, 8).end());
	run(*gpu, 1, 0);
	EXPECT_EQ(data.dword(0), 8u);
}

} // namespace
} // namespace Streamer_test
