/*
 * map_gpu when the host allocator fails on the way: nothing of the mapping
 * stays behind, neither a live mapping nor a charge, so a later map of the
 * same range at the same address works and free_vram gives back exactly
 * what was charged.
 */
#include <new>

#include "gpu_fixture.h"
#include "platform/host/gpu_quota.h"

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

} // namespace
} // namespace Gpu_test
