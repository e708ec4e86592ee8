/*
 * VRAM: allocations are zero-filled dataspaces of at least the size asked
 * for, named by ids the client chooses; export and import hand the same
 * memory to another session under the importer's id.
 */
#include "gpu_fixture.h"

namespace Gpu_test
{
namespace
{

using Vram = Gpu_service;

TEST_F(Vram, allocation_is_zero_filled_dataspace_of_whole_pages)
{
	auto gpu = roomy_connection(env);
	// Less than a page, exactly one page, and a size that is not a multiple of a page: 10000 bytes
	// need at least 12288. The size also serves as a distinct id.
	for (std::size_t size : {std::size_t(1), std::size_t(4096), std::size_t(10000)}) {
		Gpu::Vram_id const id = size;
		Cpu_vram vram(env, *gpu, id, size);
		std::size_t const ds_size = Orvane::dataspace_size(
		        Orvane::static_cap_cast<Orvane::Dataspace>(vram.cap));
		EXPECT_GE(ds_size, size);
		EXPECT_EQ(ds_size % 4096, 0u);
		// Runs to the end of the dataspace and not of the request, so the bytes added by rounding
		// up must be zero as well.
		for (std::size_t i = 0; i < ds_size; i++)
			ASSERT_EQ(vram.bytes()[i], 0) << "byte " << i << " of " << size;
	}
}

TEST_F(Vram, id_in_use_conflicts)
{
	auto gpu = roomy_connection(env);
	gpu->alloc_vram(5, 4096);
	EXPECT_THROW(gpu->alloc_vram(5, 4096), Gpu::Session::Conflicting_id);
	// The refused allocation neither replaced the first one nor added a second.
	EXPECT_EQ(Test_gpu::session(*gpu).vram, 1u);
	gpu->free_vram(5);
	EXPECT_NO_THROW(gpu->alloc_vram(5, 4096));
}

TEST_F(Vram, unknown_id_is_invalid_state)
{
	auto gpu = roomy_connection(env);
	EXPECT_THROW(gpu->free_vram(9), Gpu::Session::Invalid_state);
	EXPECT_THROW(gpu->export_vram(9), Gpu::Session::Invalid_state);
	EXPECT_THROW(gpu->map_gpu(9, 4096, 0, 0x1000), Gpu::Session::Invalid_state);
	// The unknown id is what is refused here. With a known id, unmapping a range that has no
	// mapping returns normally.
	EXPECT_THROW(gpu->unmap_gpu(9, 0, 0x1000), Gpu::Session::Invalid_state);
}

TEST_F(Vram, import_shares_the_memory_both_ways)
{
	auto main = roomy_connection(env, 64 << 20, "main");
	auto context = roomy_connection(env, 64 << 20, "context");
	Cpu_vram shared(env, *main, 1, 1 << 20);

	/* the context session reaches the chunk under an id of its own */
	context->import_vram(main->export_vram(1), 42);
	// The chunk starts at 0x400000 for the engine, so offset 0x1000 of the CPU's view is address
	// 0x401000.
	context->map_gpu(42, 1 << 20, 0, 0x400000);

	/* the CPU writes through the main session's dataspace, the context's
	 * engine copies it, the CPU sees the copy */
	std::uint32_t const value = 0xfeedc0de;
	std::memcpy(shared.bytes() + 0x1000, &value, 4);
	// The batch buffer belongs to the context session, since that session executes it.
	Cpu_vram batch(env, *context, 7, 4096);
	context->map_gpu(7, 4096, 0, 0x10000);
	// The copy moves one 32-bit pixel from 0x401000 to 0x402000, and the store writes to 0x403000.
	// The CPU then finds the results at offsets 0x2000 and 0x3000 of the main session's dataspace.
	run(*context, batch,
	    Batch().copy(0x400000 + 0x2000, 4, Gpu::Commands::DEPTH_32, {0, 0, 1, 1},
	                 0x400000 + 0x1000, 4, 0, 0)
	            .store(0x400000 + 0x3000, 0x12345678)
	            .end());
	EXPECT_EQ(fault_count(*context), 0u);
	EXPECT_EQ(shared.dword(0x2000), value);
	EXPECT_EQ(shared.dword(0x3000), 0x12345678u);
}

TEST_F(Vram, imported_memory_outlives_the_exporters_free)
{
	auto main = roomy_connection(env);
	auto context = roomy_connection(env);
	Cpu_vram batch(env, *context, 7, 4096);
	context->map_gpu(7, 4096, 0, 0x10000);
	main->alloc_vram(1, 4096);
	// The import has to come before the free, as the exporter's id is unknown afterwards.
	context->import_vram(main->export_vram(1), 1);
	main->free_vram(1);

	context->map_gpu(1, 4096, 0, 0x20000);
	// Writes to the memory and then reads it back through the copy, so either command would fault
	// if the mapping had no memory behind it.
	run(*context, batch,
	    Batch().store(0x20000, 1).copy(0x20004, 4, 3, {0, 0, 1, 1}, 0x20000, 4, 0, 0).end());
	EXPECT_EQ(fault_count(*context), 0u);
}

TEST_F(Vram, import_under_id_in_use_conflicts)
{
	auto main = roomy_connection(env);
	auto context = roomy_connection(env);
	main->alloc_vram(1, 4096);
	context->alloc_vram(1, 4096);
	// Equal caps_used before and after shows that the refused import keeps no capability charged
	// to the session.
	Test_gpu::Session const before = Test_gpu::session(*context);
	EXPECT_THROW(context->import_vram(main->export_vram(1), 1), Gpu::Session::Conflicting_id);
	EXPECT_EQ(Test_gpu::session(*context).caps_used, before.caps_used);
	EXPECT_EQ(Test_gpu::session(*context).vram, 1u);
}

TEST_F(Vram, import_of_anything_but_an_export_is_invalid_state)
{
	auto main = roomy_connection(env);
	auto context = roomy_connection(env);
	// This capability names real VRAM, but it comes from alloc_vram() and not from export_vram(),
	// so importing it is refused just like an empty one.
	Gpu::Vram_capability allocated = main->alloc_vram(1, 4096);
	EXPECT_THROW(context->import_vram(Gpu::Vram_capability(), 1), Gpu::Session::Invalid_state);
	EXPECT_THROW(context->import_vram(allocated, 1), Gpu::Session::Invalid_state);
	EXPECT_EQ(Test_gpu::session(*context).vram, 0u);
}

TEST_F(Vram, free_removes_the_vrams_mappings)
{
	auto gpu = roomy_connection(env);
	Cpu_vram batch(env, *gpu, 7, 4096);
	gpu->map_gpu(7, 4096, 0, 0x10000);
	gpu->alloc_vram(1, 8192);
	// Two separate mappings of one VRAM, so that freeing it has more than one to remove. With the
	// batch's own mapping there are three.
	gpu->map_gpu(1, 4096, 0, 0x20000);
	gpu->map_gpu(1, 4096, 4096, 0x40000);
	EXPECT_EQ(Test_gpu::session(*gpu).mappings, 3u);

	gpu->free_vram(1);
	EXPECT_EQ(Test_gpu::session(*gpu).mappings, 1u);
	// Aims at the second mapping; the map_gpu() at the end covers the address of the first. The
	// batch still runs because its mapping is the one that stays.
	run(*gpu, batch, Batch().store(0x40000, 1).end());
	ASSERT_EQ(fault_count(*gpu), 1u);
	EXPECT_EQ(Test_gpu::session(*gpu).faults[0].message, "MI_STORE_DATA_IMM at 0x10000+0x0: unmapped address 0x40000");
	/* the address range is free again */
	gpu->alloc_vram(2, 4096);
	EXPECT_NO_THROW(gpu->map_gpu(2, 4096, 0, 0x20000));
}

} // namespace
} // namespace Gpu_test
