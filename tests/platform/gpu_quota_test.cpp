/*
 * Session quotas and the component's budget: operations charge their
 * session and raise without side effects when it runs out; upgrades come
 * from a finite budget and a refused one changes nothing.
 */
#include "gpu_fixture.h"

#include "host/gpu/gpu_quota.h"

namespace Gpu_test
{
namespace
{

using Quota = Gpu_service;

// Checks the accounting at two levels: what each operation charges to its session's quota, and
// what sessions draw from the component's budget. The tests take a snapshot of the counters,
// perform an operation, and compare a second snapshot with the first. Where an operation is
// refused, the counters must be unchanged, and several tests then raise the quota and repeat the
// operation to show that no half-finished state blocks it. A session short of quota raises the
// exceptions of Gpu::Session, while an empty budget raises those of Orvane.
constexpr std::size_t MiB = 1 << 20;

TEST_F(Quota, new_session_holds_one_megabyte_and_thirty_two_caps_from_the_budget)
{
	Test_gpu::Budget const before = Test_gpu::budget();
	{
		// Lives in its own scope so that it closes before the last snapshot, which must show the
		// budget restored.
		Gpu::Connection gpu(env);
		Test_gpu::Session const s = Test_gpu::session(gpu);
		EXPECT_EQ(s.ram_quota, MiB);
		EXPECT_EQ(s.cap_quota, 32u);
		Test_gpu::Budget const during = Test_gpu::budget();
		EXPECT_EQ(during.ram_used, before.ram_used + MiB);
		EXPECT_EQ(during.caps_used, before.caps_used + 32);
	}
	Test_gpu::Budget const after = Test_gpu::budget();
	EXPECT_EQ(after.ram_used, before.ram_used);
	EXPECT_EQ(after.caps_used, before.caps_used);
}

TEST_F(Quota, fresh_main_session_needs_eight_upgrades_for_its_first_chunk)
{
	// The session starts with 1 MiB and gains 2 MiB a round. Seven upgrades give 15 MiB, too
	// little for the chunk; the eighth gives 17 MiB, which also covers the bookkeeping.
	Gpu::Connection gpu(env);
	unsigned upgrades = 0;
	for (;;) {
		try {
			gpu.alloc_vram(0, 16 * MiB);
			break;
		} catch (Gpu::Session::Out_of_ram &) {
			ASSERT_EQ(Test_gpu::session(gpu).vram, 0u);
			gpu.upgrade_ram(2 * MiB);
			// Bounds the loop, so that an allocation which keeps failing ends the test instead of
			// hanging it.
			ASSERT_LT(++upgrades, 100u);
		}
	}
	EXPECT_EQ(upgrades, 8u);
	EXPECT_EQ(Test_gpu::session(gpu).vram, 1u);
}

TEST_F(Quota, out_of_ram_leaves_no_trace)
{
	Gpu::Connection gpu(env);
	Test_gpu::Session const before = Test_gpu::session(gpu);
	EXPECT_THROW(gpu.alloc_vram(7, 2 * MiB), Gpu::Session::Out_of_ram);
	Test_gpu::Session const after = Test_gpu::session(gpu);
	EXPECT_EQ(after.ram_used, before.ram_used);
	EXPECT_EQ(after.caps_used, before.caps_used);
	EXPECT_EQ(after.vram, 0u);
	EXPECT_EQ(after.raised_count(Test_gpu::Op::ALLOC_VRAM), 1u);

	/* the id is still free once the quota covers it */
	gpu.upgrade_ram(2 * MiB);
	EXPECT_NO_THROW(gpu.alloc_vram(7, 2 * MiB));
}

TEST_F(Quota, out_of_caps_once_per_allocation_cap_is_used_up)
{
	Gpu::Connection gpu(env);
	// Raises the RAM well beyond what the small allocations need, so that the caps run out first.
	gpu.upgrade_ram(8 * MiB);
	std::uint64_t const left = Test_gpu::session(gpu).caps_left();
	// The ids run from 0 to left - 1, which makes left itself the next unused id for the
	// allocation that must fail.
	for (Gpu::Vram_id id = 0; id < left; id++)
		gpu.alloc_vram(id, 4096);
	Test_gpu::Session const full = Test_gpu::session(gpu);
	EXPECT_THROW(gpu.alloc_vram(left, 4096), Gpu::Session::Out_of_caps);
	EXPECT_EQ(Test_gpu::session(gpu).ram_used, full.ram_used);
	EXPECT_EQ(Test_gpu::session(gpu).vram, full.vram);

	gpu.upgrade_caps(2);
	EXPECT_NO_THROW(gpu.alloc_vram(left, 4096));
}

TEST_F(Quota, free_gives_back_what_allocation_and_mappings_took)
{
	auto gpu = roomy_connection(env);
	Test_gpu::Session const before = Test_gpu::session(*gpu);
	gpu->alloc_vram(1, 3 * MiB);
	// A page table covers 2 MiB. The range from 0x1ff000 to 0x3ff000 has one page below the border
	// at 0x200000 and the rest above it, so it needs two tables although its size would fit in
	// one.
	gpu->map_gpu(1, 2 * MiB, 0, 0x1ff000); /* touches two page tables */
	Test_gpu::Session const mapped = Test_gpu::session(*gpu);
	EXPECT_EQ(mapped.page_tables, 2u);
	EXPECT_EQ(mapped.ram_used - before.ram_used, 3 * MiB + Gpu::Cost::vram_record_ram +
	                                                     Gpu::Cost::mapping_record_ram +
	                                                     2 * Gpu::Cost::page_table_ram);
	EXPECT_EQ(mapped.caps_used, before.caps_used + 1);

	// No unmap comes first: freeing the VRAM must also return the charges for the mapping record
	// and both page tables.
	gpu->free_vram(1);
	Test_gpu::Session const after = Test_gpu::session(*gpu);
	EXPECT_EQ(after.ram_used, before.ram_used);
	EXPECT_EQ(after.caps_used, before.caps_used);
	EXPECT_EQ(after.page_tables, 0u);
}

TEST_F(Quota, mapping_that_does_not_fit_changes_nothing)
{
	Gpu::Connection gpu(env);
	gpu.upgrade_ram(2 * MiB);
	/* VRAM that leaves room for a mapping record, not for its page table */
	std::uint64_t const left = Test_gpu::session(gpu).ram_left();
	// Rounding down to whole pages leaves a remainder below 4096 bytes in the quota. The two
	// ASSERTs after it check that this remainder lies between the cost of a record and that of a
	// record plus a table, so the test stops if changed costs no longer produce this situation.
	gpu.alloc_vram(1, (left - Gpu::Cost::vram_record_ram) & ~std::uint64_t(4095));
	Test_gpu::Session const before = Test_gpu::session(gpu);
	ASSERT_LT(before.ram_left(), Gpu::Cost::page_table_ram + Gpu::Cost::mapping_record_ram);
	ASSERT_GE(before.ram_left(), Gpu::Cost::mapping_record_ram);
	EXPECT_THROW(gpu.map_gpu(1, 4096, 0, 0x10000), Gpu::Session::Out_of_ram);
	Test_gpu::Session const after = Test_gpu::session(gpu);
	EXPECT_EQ(after.mappings, 0u);
	// The record alone would have fitted, so this also shows that its charge does not stay behind
	// when the table cannot be paid.
	EXPECT_EQ(after.ram_used, before.ram_used);
}

TEST_F(Quota, export_and_import_each_take_one_cap)
{
	auto main = roomy_connection(env);
	auto other = roomy_connection(env);
	main->alloc_vram(3, 4096);
	std::uint64_t const main_caps = Test_gpu::session(*main).caps_used;
	std::uint64_t const other_caps = Test_gpu::session(*other).caps_used;

	Gpu::Vram_capability cap = main->export_vram(3);
	EXPECT_EQ(Test_gpu::session(*main).caps_used, main_caps + 1);
	/* a second export hands out the same capability at no cost */
	EXPECT_EQ(main->export_vram(3), cap);
	EXPECT_EQ(Test_gpu::session(*main).caps_used, main_caps + 1);

	// Ids belong to a session, so the importer can use 3 as well. The import is charged to the
	// importer, and freeing it there gives that cap back.
	other->import_vram(cap, 3);
	EXPECT_EQ(Test_gpu::session(*other).caps_used, other_caps + 1);
	other->free_vram(3);
	EXPECT_EQ(Test_gpu::session(*other).caps_used, other_caps);
}

/* Allocates pages of VRAM from 'first' on until the session has no cap left. */
void use_up_caps(Gpu::Connection &gpu, Gpu::Vram_id first)
{
	// Read once before the loop, because caps_left() falls with each allocation and would move the
	// bound.
	std::uint64_t const left = Test_gpu::session(gpu).caps_left();
	for (Gpu::Vram_id id = first; id < first + left; id++)
		gpu.alloc_vram(id, 4096);
	// An ASSERT leaves just this helper, not the calling test, which would carry on after a
	// failure.
	ASSERT_EQ(Test_gpu::session(gpu).caps_left(), 0u);
}

TEST_F(Quota, export_or_import_that_does_not_fit_leaves_no_trace)
{
	Gpu::Connection main(env);
	main.upgrade_ram(MiB);
	use_up_caps(main, 0);
	Test_gpu::Session const full = Test_gpu::session(main);
	EXPECT_THROW(main.export_vram(0), Gpu::Session::Out_of_caps);
	EXPECT_EQ(Test_gpu::session(main).caps_used, full.caps_used);
	EXPECT_EQ(Test_gpu::session(main).ram_used, full.ram_used);
	/* the refused export kept nothing: the next one pays its cap */
	main.upgrade_caps(1);
	Gpu::Vram_capability cap = main.export_vram(0);
	EXPECT_EQ(Test_gpu::session(main).caps_used, full.caps_used + 1);

	/* an importer without a cap left */
	Gpu::Connection no_caps(env);
	no_caps.upgrade_ram(MiB);
	use_up_caps(no_caps, 0);
	Test_gpu::Session const before = Test_gpu::session(no_caps);
	EXPECT_THROW(no_caps.import_vram(cap, 100), Gpu::Session::Out_of_caps);
	EXPECT_EQ(Test_gpu::session(no_caps).vram, before.vram);
	EXPECT_EQ(Test_gpu::session(no_caps).ram_used, before.ram_used);
	// The refused import must not have registered its id, so freeing that id is an error.
	EXPECT_THROW(no_caps.free_vram(100), Gpu::Session::Invalid_state);

	/* an importer whose RAM falls one byte short of the import's record */
	Gpu::Connection no_ram(env, Gpu::Cost::session_ram + Gpu::Cost::vram_record_ram - 1);
	Test_gpu::Session const poor = Test_gpu::session(no_ram);
	EXPECT_THROW(no_ram.import_vram(cap, 5), Gpu::Session::Out_of_ram);
	EXPECT_EQ(Test_gpu::session(no_ram).vram, 0u);
	EXPECT_EQ(Test_gpu::session(no_ram).ram_used, poor.ram_used);
	EXPECT_EQ(Test_gpu::session(no_ram).caps_used, poor.caps_used);
	no_ram.upgrade_ram(1);
	EXPECT_NO_THROW(no_ram.import_vram(cap, 5));
	EXPECT_EQ(Test_gpu::session(no_ram).ram_left(), 0u);
}

TEST_F(Quota, refused_upgrade_raises_and_changes_nothing)
{
	Gpu::Connection gpu(env);
	Test_gpu::Budget const budget = Test_gpu::budget();

	// The budget is set as a total that includes what is in use, so this leaves 1 MiB to hand out
	// and the request for 2 MiB is refused. The caps below are set up likewise, with one left and
	// two requested.
	Test_gpu::set_ram_budget(budget.ram_used + MiB);
	EXPECT_THROW(gpu.upgrade_ram(2 * MiB), Orvane::Out_of_ram);
	Test_gpu::set_cap_budget(budget.caps_used + 1);
	EXPECT_THROW(gpu.upgrade_caps(2), Orvane::Out_of_caps);
	/* both asked, one refused: neither moves */
	EXPECT_THROW(gpu.upgrade({MiB / 2}, {2}), Orvane::Out_of_caps);

	Test_gpu::Session const s = Test_gpu::session(gpu);
	EXPECT_EQ(s.ram_quota, MiB);
	EXPECT_EQ(s.cap_quota, 32u);
	EXPECT_EQ(Test_gpu::budget().ram_used, budget.ram_used);
	EXPECT_EQ(Test_gpu::budget().caps_used, budget.caps_used);

	/* what the budget still holds can be moved */
	EXPECT_NO_THROW(gpu.upgrade({MiB}, {1}));
	// The last upgrade takes exactly the remaining 1 MiB and one cap, which works only if the
	// refused attempts took nothing.
	EXPECT_EQ(Test_gpu::budget().ram_left, 0u);
	EXPECT_EQ(Test_gpu::budget().caps_left, 0u);
}

TEST_F(Quota, connection_that_the_budget_cannot_pay_is_not_opened)
{
	std::size_t const live = Test_gpu::sessions().size();
	// Leaves one byte less than the connection asks for.
	Test_gpu::set_ram_budget(Test_gpu::budget().ram_used + MiB - 1);
	EXPECT_THROW(Gpu::Connection(env, MiB, "too big"), Orvane::Out_of_ram);
	EXPECT_EQ(Test_gpu::sessions().size(), live);
}

TEST_F(Quota, closing_a_session_returns_its_upgrades)
{
	Test_gpu::Budget const before = Test_gpu::budget();
	{
		Gpu::Connection gpu(env);
		gpu.upgrade({6 * MiB}, {10});
		// The 1 MiB and 32 caps of a new session plus the upgrade of 6 MiB and 10 caps; closing
		// must return the whole sum, not just the initial part.
		EXPECT_EQ(Test_gpu::budget().ram_used, before.ram_used + 7 * MiB);
		EXPECT_EQ(Test_gpu::budget().caps_used, before.caps_used + 42);
	}
	EXPECT_EQ(Test_gpu::budget().ram_used, before.ram_used);
	EXPECT_EQ(Test_gpu::budget().caps_used, before.caps_used);
}

TEST_F(Quota, unroundable_size_is_out_of_ram)
{
	auto gpu = roomy_connection(env);
	// Rounded up to whole pages, this size would wrap round to 0 and seem to fit any quota, so it
	// has to be refused before that.
	EXPECT_THROW(gpu->alloc_vram(1, SIZE_MAX), Gpu::Session::Out_of_ram);
	EXPECT_EQ(Test_gpu::session(*gpu).vram, 0u);
}

} // namespace
} // namespace Gpu_test
