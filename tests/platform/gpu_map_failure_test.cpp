/*
 * map_gpu when the host allocator fails on the way: nothing of the mapping
 * stays behind, neither a live mapping nor a charge, so a later map of the
 * same range at the same address works and free_vram gives back exactly
 * what was charged. A failed map into page tables that a live mapping
 * already uses leaves those tables booked for it and that mapping working.
 */
#include <new>

#include "gpu_fixture.h"
#include "host/gpu/gpu_quota.h"

namespace Gpu_test
{
namespace
{

class Map_failure : public Gpu_service
{
};

TEST_F(Map_failure, a_failed_allocation_leaves_no_mapping_and_no_charge)
{
	struct Case {
		char const *what;
		std::uint64_t va, size;
		unsigned failing; /* which allocation of the mapping fails */
		std::size_t tables;
	};
	Case const cases[] = {
	        {"one table, its page table", 0x200000, 0x1000, 1, 1},
	        {"one table, the mapping record", 0x200000, 0x1000, 2, 1},
	        {"two tables, the first", 0x3FF000, 0x2000, 1, 2},
	        {"two tables, the second", 0x3FF000, 0x2000, 2, 2},
	        {"two tables, the mapping record", 0x3FF000, 0x2000, 3, 2},
	};
	auto gpu = roomy_connection(env);
	for (Case const &c : cases) {
		SCOPED_TRACE(c.what);
		std::uint64_t const before_alloc = Test_gpu::session(*gpu).ram_used;
		gpu->alloc_vram(7, 0x4000);
		Test_gpu::Session const before = Test_gpu::session(*gpu);

		Test_gpu::fail_address_space_allocation(c.failing);
		EXPECT_THROW(gpu->map_gpu(7, c.size, 0x1000, c.va), std::bad_alloc);
		Test_gpu::fail_address_space_allocation(0);

		Test_gpu::Session const failed = Test_gpu::session(*gpu);
		EXPECT_EQ(failed.mappings, 0u) << "no live mapping";
		EXPECT_EQ(failed.page_tables, 0u) << "no page table booked";
		EXPECT_EQ(failed.ram_used, before.ram_used) << "nothing charged";

		EXPECT_NO_THROW(gpu->map_gpu(7, c.size, 0x1000, c.va)) << "the same map again";
		Test_gpu::Session const mapped = Test_gpu::session(*gpu);
		EXPECT_EQ(mapped.mappings, 1u);
		EXPECT_EQ(mapped.page_tables, c.tables);
		EXPECT_EQ(mapped.ram_used, before.ram_used + Gpu::Cost::mapping_record_ram +
		                                   c.tables * Gpu::Cost::page_table_ram);

		gpu->free_vram(7);
		Test_gpu::Session const freed = Test_gpu::session(*gpu);
		EXPECT_EQ(freed.ram_used, before_alloc) << "exactly what was charged comes back";
		EXPECT_EQ(freed.mappings, 0u);
		EXPECT_EQ(freed.page_tables, 0u);
	}
}

/* A first mapping at 0x3FF000 uses the tables at 0x200000 and 0x400000; the
 * second mapping shares one of them and may need one more. */
TEST_F(Map_failure, a_failed_map_into_shared_tables_leaves_them_to_the_live_mapping)
{
	struct Case {
		char const *what;
		std::uint64_t va, size;
		unsigned failing; /* which allocation of the second mapping fails */
		std::size_t new_tables;
	};
	Case const cases[] = {
	        {"shared table only, the mapping record", 0x200000, 0x1000, 1, 0},
	        {"new then shared, the new table", 0x1FF000, 0x2000, 1, 1},
	        {"new then shared, the mapping record", 0x1FF000, 0x2000, 2, 1},
	        {"shared then new, the new table", 0x5FF000, 0x2000, 1, 1},
	        {"shared then new, the mapping record", 0x5FF000, 0x2000, 2, 1},
	};
	constexpr std::uint64_t first_va = 0x3FF000;
	auto gpu = roomy_connection(env);
	std::uint64_t const initial = Test_gpu::session(*gpu).ram_used;
	Cpu_vram batch{env, *gpu, 2, 0x1000};
	Cpu_vram first{env, *gpu, 1, 0x2000};
	gpu->map_gpu(1, 0x2000, 0, first_va);
	std::uint32_t stamp = 0x100;

	for (Case const &c : cases) {
		SCOPED_TRACE(c.what);
		std::uint64_t const before_alloc = Test_gpu::session(*gpu).ram_used;
		gpu->alloc_vram(7, 0x4000);
		Test_gpu::Session const before = Test_gpu::session(*gpu);
		ASSERT_EQ(before.page_tables, 2u);

		Test_gpu::fail_address_space_allocation(c.failing);
		EXPECT_THROW(gpu->map_gpu(7, c.size, 0x1000, c.va), std::bad_alloc);
		Test_gpu::fail_address_space_allocation(0);

		Test_gpu::Session const failed = Test_gpu::session(*gpu);
		EXPECT_EQ(failed.mappings, 1u) << "the first mapping alone";
		EXPECT_EQ(failed.page_tables, before.page_tables)
		        << "the shared tables stay booked";
		EXPECT_EQ(failed.ram_used, before.ram_used) << "nothing charged";

		stamp++;
		run_mapped(*gpu, batch,
		           Batch().store(first_va + 0xff8, stamp)
		            .store(first_va + 0x1000, stamp + 1)
		            .end());
		EXPECT_EQ(fault_count(*gpu), 0u) << "the first mapping is still reachable";
		EXPECT_EQ(first.dword(0xff8), stamp);
		EXPECT_EQ(first.dword(0x1000), stamp + 1);

		EXPECT_NO_THROW(gpu->map_gpu(7, c.size, 0x1000, c.va)) << "the same map again";
		Test_gpu::Session const mapped = Test_gpu::session(*gpu);
		EXPECT_EQ(mapped.mappings, 2u);
		EXPECT_EQ(mapped.page_tables, before.page_tables + c.new_tables);
		EXPECT_EQ(mapped.ram_used, before.ram_used + Gpu::Cost::mapping_record_ram +
		                                   c.new_tables * Gpu::Cost::page_table_ram);

		gpu->free_vram(7);
		Test_gpu::Session const freed = Test_gpu::session(*gpu);
		EXPECT_EQ(freed.ram_used, before_alloc)
		        << "exactly what the second VRAM was charged comes back";
		EXPECT_EQ(freed.mappings, 1u);
		EXPECT_EQ(freed.page_tables, before.page_tables)
		        << "the first mapping keeps its tables";
	}

	stamp++;
	run_mapped(*gpu, batch, Batch().store(first_va + 0x1ffc, stamp).end());
	EXPECT_EQ(first.dword(0x1ffc), stamp);
	EXPECT_EQ(fault_count(*gpu), 0u);
	gpu->free_vram(1);
	Test_gpu::Session const freed = Test_gpu::session(*gpu);
	EXPECT_EQ(freed.mappings, 0u);
	EXPECT_EQ(freed.page_tables, 0u);
	gpu->free_vram(2);
	EXPECT_EQ(Test_gpu::session(*gpu).ram_used, initial)
	        << "exactly what was charged comes back";
}

} // namespace
} // namespace Gpu_test
