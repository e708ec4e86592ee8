/*
 * GPU address spaces: page ranges of VRAM mapped at 48-bit addresses,
 * never overlapping, always inside their allocation.
 */
#include "gpu_fixture.h"

namespace Gpu_test
{
namespace
{

class Address_space : public Gpu_service
{
protected:
	std::unique_ptr<Gpu::Connection> gpu = roomy_connection(env);

	void SetUp() override
	{
		Gpu_service::SetUp();
		// Two allocations of 16 pages each, so a test can set a mapping of one against a mapping
		// of the other.
		gpu->alloc_vram(1, 0x10000);
		gpu->alloc_vram(2, 0x10000);
	}
};

struct Range {
	char const *what;
	std::uint64_t va, size;
};

TEST_F(Address_space, mapping_that_meets_a_live_one_fails)
{
	gpu->map_gpu(1, 0x4000, 0, 0x100000); /* [0x100000, 0x104000) */
	// Each range shares at least one page with the live one: "front" ends at 0x101000, one page
	// into it, and "back" starts on its last page.
	for (Range r : {Range{"same", 0x100000, 0x4000}, Range{"front", 0xff000, 0x2000},
	                Range{"back", 0x103000, 0x2000}, Range{"inside", 0x101000, 0x1000},
	                Range{"around", 0xfe000, 0x8000}}) {
		EXPECT_THROW(gpu->map_gpu(2, r.size, 0, r.va), Gpu::Session::Mapping_vram_failed)
		        << r.what;
	}
	// The failed attempts must leave no mapping behind.
	EXPECT_EQ(Test_gpu::session(*gpu).mappings, 1u);
	/* neighbours on both sides fit */
	EXPECT_NO_THROW(gpu->map_gpu(2, 0x1000, 0, 0xff000));
	// Ranges are half open: the first mapping ends at 0x104000, so the next may start right there.
	EXPECT_NO_THROW(gpu->map_gpu(2, 0x1000, 0x1000, 0x104000));
}

struct Bad_map {
	char const *what;
	std::size_t size;
	std::uint64_t offset, va;
};

TEST_F(Address_space, mapping_outside_its_allocation_or_pages_fails)
{
	// Each case breaks one rule. In "offset wraps", 0xfffffffffffff000 + 0x2000 overflows to
	// 0x1000, which a plain comparison of the sum with the allocation's size would let through. In
	// "past 2^48", only the second page lies beyond the last address.
	for (Bad_map m :
	     {Bad_map{"empty", 0, 0, 0x1000}, Bad_map{"size not paged", 0x800, 0, 0x1000},
	      Bad_map{"offset not paged", 0x1000, 0x10, 0x1000},
	      Bad_map{"address not paged", 0x1000, 0, 0x1004},
	      Bad_map{"past the end", 0x2000, 0xf000, 0x1000},
	      Bad_map{"offset past the end", 0x1000, 0x11000, 0x1000},
	      Bad_map{"offset wraps", 0x2000, ~std::uint64_t(0xfff), 0x1000},
	      Bad_map{"past 2^48", 0x2000, 0, 0xfffffffff000}}) {
		EXPECT_THROW(gpu->map_gpu(1, m.size, m.offset, m.va),
		             Gpu::Session::Mapping_vram_failed)
		        << m.what;
	}
	Test_gpu::Session const s = Test_gpu::session(*gpu);
	EXPECT_EQ(s.mappings, 0u);
	// The refusals come without any page table staying allocated.
	EXPECT_EQ(s.page_tables, 0u);
}

TEST_F(Address_space, unknown_vram_is_invalid_state)
{
	EXPECT_THROW(gpu->map_gpu(3, 0x1000, 0, 0x1000), Gpu::Session::Invalid_state);
	EXPECT_EQ(Test_gpu::session(*gpu).mappings, 0u);
}

TEST_F(Address_space, addresses_are_taken_modulo48_bits)
{
	/* a canonical high address names its low 48 bits */
	gpu->map_gpu(1, 0x1000, 0, 0xffff800000000000);
	// 0xffff800000000000 without its upper 16 bits is 0x800000000000, so both calls name the same
	// page.
	EXPECT_THROW(gpu->map_gpu(2, 0x1000, 0, 0x800000000000), Gpu::Session::Mapping_vram_failed);
	gpu->unmap_gpu(1, 0, 0x800000000000);
	EXPECT_EQ(Test_gpu::session(*gpu).mappings, 0u);
	/* the last page of the address space */
	EXPECT_NO_THROW(gpu->map_gpu(1, 0x1000, 0, 0xfffffffff000));
}

TEST_F(Address_space, unmap_of_nothing_changes_nothing)
{
	gpu->map_gpu(1, 0x2000, 0x1000, 0x200000);
	Test_gpu::Session const before = Test_gpu::session(*gpu);
	/* no mapping there, a mapping of other VRAM, another offset, not its start */
	EXPECT_NO_THROW(gpu->unmap_gpu(1, 0, 0x300000));
	EXPECT_NO_THROW(gpu->unmap_gpu(2, 0x1000, 0x200000));
	EXPECT_NO_THROW(gpu->unmap_gpu(1, 0, 0x200000));
	// Offset and address match the second page of the mapping, but an unmap must name the start:
	// there is no partial unmap.
	EXPECT_NO_THROW(gpu->unmap_gpu(1, 0x2000, 0x201000));
	Test_gpu::Session const after = Test_gpu::session(*gpu);
	EXPECT_EQ(after.mappings, 1u);
	EXPECT_EQ(after.ram_used, before.ram_used);
	EXPECT_EQ(after.raised_count(Test_gpu::Op::UNMAP_GPU), 0u);

	gpu->unmap_gpu(1, 0x1000, 0x200000);
	EXPECT_EQ(Test_gpu::session(*gpu).mappings, 0u);
	/* a second unmap of the same is nothing */
	EXPECT_NO_THROW(gpu->unmap_gpu(1, 0x1000, 0x200000));
}

TEST_F(Address_space, unmap_frees_the_range_and_its_page_tables)
{
	std::uint64_t const ram = Test_gpu::session(*gpu).ram_used;
	// A table covers 0x200000 bytes. This range runs from 0x3fe000 to 0x402000 and so crosses the
	// boundary at 0x400000.
	gpu->map_gpu(1, 0x4000, 0, 0x3fe000); /* two tables */
	gpu->map_gpu(2, 0x1000, 0, 0x402000); /* shares the second */
	EXPECT_EQ(Test_gpu::session(*gpu).page_tables, 2u);
	gpu->unmap_gpu(1, 0, 0x3fe000);
	// The table below 0x400000 has lost its last page; the other one is still needed by the second
	// mapping.
	EXPECT_EQ(Test_gpu::session(*gpu).page_tables, 1u);
	gpu->unmap_gpu(2, 0, 0x402000);
	EXPECT_EQ(Test_gpu::session(*gpu).page_tables, 0u);
	EXPECT_EQ(Test_gpu::session(*gpu).ram_used, ram);
	EXPECT_NO_THROW(gpu->map_gpu(2, 0x4000, 0, 0x3fe000));
}

TEST_F(Address_space, same_vram_may_be_mapped_twice)
{
	Cpu_vram batch(env, *gpu, 7, 4096);
	gpu->map_gpu(7, 4096, 0, 0x10000);
	Cpu_vram target(env, *gpu, 3, 0x2000);
	gpu->map_gpu(3, 0x2000, 0, 0x100000);
	gpu->map_gpu(3, 0x1000, 0x1000, 0x900000);
	// The second mapping starts at offset 0x1000 of the VRAM, so 0x900010 reaches byte 0x1000 +
	// 0x10 = 0x1010.
	run(*gpu, batch, Batch().store(0x900010, 77).end());
	EXPECT_EQ(target.dword(0x1010), 77u);
}

} // namespace
} // namespace Gpu_test
