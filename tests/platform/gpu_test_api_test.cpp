/*
 * The test API itself: operation counts, injected exceptions, device
 * profiles, the list of live sessions and reset.
 */
#include "gpu_fixture.h"

#include <sys/stat.h>

#include <vector>

#include "host/vfs/gpu_node.h"

namespace Gpu_test
{
namespace
{

using Test_api = Gpu_service;
using Op = Test_gpu::Op;
using Raise = Test_gpu::Raise;

TEST_F(Test_api, every_operation_is_counted)
{
	// Two sessions, so that a count which leaks from one connection to another shows up.
	auto gpu = roomy_connection(env);
	auto other = roomy_connection(env);
	Test_gpu::Session const fresh = Test_gpu::session(*gpu);
	EXPECT_EQ(fresh.count(Op::INFO_DATASPACE), 1u); /* the connection attached it */
	// The test has made no call of its own yet, so this upgrade comes from setting up the
	// connection.
	EXPECT_EQ(fresh.count(Op::UPGRADE), 1u);

	gpu->alloc_vram(1, 4096);
	gpu->alloc_vram(2, 4096);
	gpu->map_gpu(1, 4096, 0, 0x1000);
	gpu->unmap_gpu(1, 0, 0x1000);
	// The export runs in gpu and the import in other, so each session counts one half of the
	// transfer. This is why the table below expects 0 imports for gpu.
	other->import_vram(gpu->export_vram(2), 2);
	gpu->free_vram(2);
	Gpu::Sequence_number seqno = gpu->execute(1, 0);
	// The engine is idle before complete() is called with the number that execute() returned.
	Test_gpu::wait_idle();
	gpu->complete(seqno);
	gpu->info_dataspace();

	// A second snapshot is needed, as fresh holds the counts from before the calls.
	Test_gpu::Session const s = Test_gpu::session(*gpu);
	// Only the first entry names std::pair; the braced ones after it take their type from it.
	// INFO_DATASPACE is 2 because the connection's own attach adds to the explicit call above.
	for (auto [op, n] : {std::pair{Op::INFO_DATASPACE, 2u},
	                     {Op::EXECUTE, 1u},
	                     {Op::COMPLETE, 1u},
	                     {Op::ALLOC_VRAM, 2u},
	                     {Op::FREE_VRAM, 1u},
	                     {Op::EXPORT_VRAM, 1u},
	                     {Op::IMPORT_VRAM, 0u},
	                     {Op::MAP_GPU, 1u},
	                     {Op::UNMAP_GPU, 1u},
	                     {Op::UPGRADE, 1u}})
		EXPECT_EQ(s.count(op), n) << Gpu::op_name(op);
	EXPECT_EQ(Test_gpu::session(*other).count(Op::IMPORT_VRAM), 1u);
}

TEST_F(Test_api, injected_exception_hits_the_nth_call_once_without_effect)
{
	auto gpu = roomy_connection(env);
	// The second call from here on raises, and only that one.
	Test_gpu::inject(Op::ALLOC_VRAM, 2, Raise::OUT_OF_RAM);
	EXPECT_NO_THROW(gpu->alloc_vram(1, 4096));
	// Taken between the good call and the raising one, so that equal ram_used values show that the
	// failed call charged nothing. The failed call still counts as a call, which gives two calls
	// and one raised.
	Test_gpu::Session const before = Test_gpu::session(*gpu);
	EXPECT_THROW(gpu->alloc_vram(2, 4096), Gpu::Session::Out_of_ram);
	Test_gpu::Session const after = Test_gpu::session(*gpu);
	EXPECT_EQ(after.vram, 1u);
	EXPECT_EQ(after.ram_used, before.ram_used);
	EXPECT_EQ(after.count(Op::ALLOC_VRAM), 2u);
	EXPECT_EQ(after.raised_count(Op::ALLOC_VRAM), 1u);
	// The same id works now: the failed call did not take it, and the injection is used up.
	EXPECT_NO_THROW(gpu->alloc_vram(2, 4096));
}

TEST_F(Test_api, repeating_injection_hits_every_nth_call_until_reset)
{
	auto gpu = roomy_connection(env);
	gpu->alloc_vram(1, 4096);
	// The total of raised injections is compared as a difference, since it may already hold some
	// from earlier tests.
	std::uint64_t const raised_before = Test_gpu::injections_raised();
	Test_gpu::inject_every(Op::UNMAP_GPU, 3, Raise::INVALID_STATE);
	std::vector<bool> raised;
	for (int i = 0; i < 9; i++) {
		try {
			// Nothing is mapped at this address, and unmapping it still returns normally, so
			// Invalid_state can only come from the injection. Of nine calls, the third, sixth and
			// ninth raise.
			gpu->unmap_gpu(1, 0, 0x1000);
			raised.push_back(false);
		} catch (Gpu::Session::Invalid_state &) {
			raised.push_back(true);
		}
	}
	EXPECT_EQ(raised,
	          (std::vector<bool>{false, false, true, false, false, true, false, false, true}));
	EXPECT_EQ(Test_gpu::injections_raised() - raised_before, 3u);
	EXPECT_EQ(Test_gpu::session(*gpu).raised_count(Op::UNMAP_GPU), 3u);
	Test_gpu::reset();
	// Three calls are enough to reach the next raise if the rule were still in force.
	for (int i = 0; i < 3; i++)
		EXPECT_NO_THROW(gpu->unmap_gpu(1, 0, 0x1000));
	// The total is still 3 after reset(), so reset() does not set it back to zero.
	EXPECT_EQ(Test_gpu::injections_raised() - raised_before, 3u);
}

TEST_F(Test_api, injection_from_the_nth_call_raises_at_it_and_every_later_one_until_reset)
{
	auto gpu = roomy_connection(env);
	gpu->alloc_vram(1, 4096);
	// Calls are compared as a difference too, because calls() keeps its total over reset(): 6
	// before the reset below and 7 after one more call.
	std::uint64_t const calls_before = Test_gpu::calls(Op::UNMAP_GPU);
	Test_gpu::inject_from(Op::UNMAP_GPU, 3, Raise::INVALID_STATE);
	std::vector<bool> raised;
	for (int i = 0; i < 6; i++) {
		try {
			gpu->unmap_gpu(1, 0, 0x1000);
			raised.push_back(false);
		} catch (Gpu::Session::Invalid_state &) {
			raised.push_back(true);
		}
	}
	EXPECT_EQ(raised, (std::vector<bool>{false, false, true, true, true, true}));
	EXPECT_EQ(Test_gpu::calls(Op::UNMAP_GPU) - calls_before, 6u) << "raising calls count too";
	Test_gpu::reset();
	EXPECT_NO_THROW(gpu->unmap_gpu(1, 0, 0x1000));
	EXPECT_EQ(Test_gpu::calls(Op::UNMAP_GPU) - calls_before, 7u);
}

/* The count of calls goes on over sessions that have closed. */
TEST_F(Test_api, calls_are_counted_over_all_sessions_closed_ones_too)
{
	std::uint64_t const before = Test_gpu::calls(Op::ALLOC_VRAM);
	{
		// The inner scope closes this session before the second one opens. One call here and two
		// later make 3.
		auto first = roomy_connection(env);
		first->alloc_vram(1, 4096);
	}
	auto second = roomy_connection(env);
	second->alloc_vram(1, 4096);
	second->alloc_vram(2, 4096);
	EXPECT_EQ(Test_gpu::calls(Op::ALLOC_VRAM) - before, 3u);
}

TEST_F(Test_api, injection_can_raise_each_exception)
{
	auto gpu = roomy_connection(env);
	gpu->alloc_vram(1, 4096);
	// The exception argument only carries a type: decltype picks the handler that counts as
	// success. A call that returns or raises something else is reported as a failure.
	auto expect = [&](Raise what, auto exception) {
		// The position counts from the injection and not from the opening of the session, so 1
		// means the next map_gpu() even after earlier ones have raised.
		Test_gpu::inject(Op::MAP_GPU, 1, what);
		try {
			gpu->map_gpu(1, 4096, 0, 0x1000);
			ADD_FAILURE() << "nothing raised";
		} catch (decltype(exception) &) {
		} catch (...) {
			ADD_FAILURE() << "another exception";
		}
	};
	expect(Raise::OUT_OF_RAM, Gpu::Session::Out_of_ram());
	expect(Raise::OUT_OF_CAPS, Gpu::Session::Out_of_caps());
	expect(Raise::INVALID_STATE, Gpu::Session::Invalid_state());
	expect(Raise::MAPPING_VRAM_FAILED, Gpu::Session::Mapping_vram_failed());
	expect(Raise::CONFLICTING_ID, Gpu::Session::Conflicting_id());
	// The BUDGET_ values raise the Orvane exceptions and not the ones of the same name in
	// Gpu::Session.
	expect(Raise::BUDGET_OUT_OF_RAM, Orvane::Out_of_ram());
	expect(Raise::BUDGET_OUT_OF_CAPS, Orvane::Out_of_caps());
	// None of the seven raising calls left a mapping behind, so the same range can still be
	// mapped.
	EXPECT_EQ(Test_gpu::session(*gpu).mappings, 0u);
	EXPECT_NO_THROW(gpu->map_gpu(1, 4096, 0, 0x1000));
}

TEST_F(Test_api, injection_for_one_session_spares_the_others)
{
	auto target = roomy_connection(env);
	auto bystander = roomy_connection(env);
	Test_gpu::inject(Op::UPGRADE, 1, Raise::BUDGET_OUT_OF_RAM, *target);
	// The bystander goes first: an injection that applied to every session would raise here.
	EXPECT_NO_THROW(bystander->upgrade_ram(4096));
	EXPECT_THROW(target->upgrade_ram(4096), Orvane::Out_of_ram);
	EXPECT_NO_THROW(target->upgrade_ram(4096));
}

TEST_F(Test_api, injection_for_a_node_descriptor)
{
	int fd = Orvane::Host::gpu_node_open();
	ASSERT_GE(fd, 0);
	struct stat st;
	ASSERT_EQ(::fstat(fd, &st), 0);
	// The inode number of the descriptor is the key that leads to the node's connection.
	Gpu::Connection *node = vfs_gpu_connection(st.st_ino).get();
	ASSERT_NE(node, nullptr);
	Test_gpu::inject_node(Op::IMPORT_VRAM, 1, Raise::OUT_OF_CAPS, fd);

	auto main = roomy_connection(env);
	main->alloc_vram(1, 4096);
	// One export serves all three imports below, so the session that imports is what decides
	// whether the injection applies.
	Gpu::Vram_capability cap = main->export_vram(1);
	EXPECT_NO_THROW(main->import_vram(cap, 9)); /* not the node's session */
	EXPECT_THROW(node->import_vram(cap, 1), Gpu::Session::Out_of_caps);
	EXPECT_NO_THROW(node->import_vram(cap, 1));
	EXPECT_EQ(Test_gpu::node_session(fd)->raised_count(Op::IMPORT_VRAM), 1u);
	Orvane::Host::gpu_node_close(fd);
}

TEST_F(Test_api, reset_clears_injections_and_counts)
{
	auto gpu = roomy_connection(env);
	Test_gpu::inject(Op::FREE_VRAM, 1, Raise::INVALID_STATE);
	gpu->alloc_vram(1, 4096);
	// The injection is still unused when reset() comes. The session and its VRAM 1 stay, as
	// free_vram(1) succeeds, but the allocation is no longer counted.
	Test_gpu::reset();
	EXPECT_NO_THROW(gpu->free_vram(1));
	Test_gpu::Session const s = Test_gpu::session(*gpu);
	EXPECT_EQ(s.count(Op::ALLOC_VRAM), 0u);
	EXPECT_EQ(s.count(Op::FREE_VRAM), 1u);
}

TEST_F(Test_api, default_profile_fills_the_information_block)
{
	Gpu::Connection gpu(env);
	Gpu::Info const *info = gpu.info();
	ASSERT_NE(info, nullptr);
	// The block is read as bytes at fixed offsets, so the test pins down the layout as well as the
	// values.
	auto const *raw = reinterpret_cast<std::uint8_t const *>(info);
	auto u32 = [&](std::size_t at) {
		std::uint32_t v;
		// Copying avoids reading an integer through a pointer of another type.
		std::memcpy(&v, raw + at, 4);
		return v;
	};
	std::uint16_t chip;
	std::memcpy(&chip, raw, 2);
	std::uint64_t aperture;
	std::memcpy(&aperture, raw + 8, 8);
	EXPECT_EQ(chip, 0x9A49);
	EXPECT_EQ(aperture, 4ULL << 30);
	EXPECT_EQ(raw[32], 1);         /* revision */
	EXPECT_EQ(u32(36), 0x1u);      /* slice mask */
	EXPECT_EQ(u32(40), 0x3Fu);     /* subslice mask */
	// The totals agree with the topology below: 6 subslices of 16 EUs give 96, and 0x3F has six
	// bits set.
	EXPECT_EQ(u32(44), 96u);       /* EU total */
	EXPECT_EQ(u32(48), 6u);        /* subslice total */
	EXPECT_EQ(u32(52), 19200000u); /* timestamp frequency */
	EXPECT_EQ(raw[56], 0x01);      /* topology slice mask */
	EXPECT_EQ(raw[57], 0x3F);      /* subslice mask of slice 0 */
	// Each subslice has an EU mask of 2 bytes, the EU stride, so 6 subslices fill 12 bytes with
	// ones and the byte after them is 0.
	for (std::size_t i = 0; i < 12; i++)
		EXPECT_EQ(raw[69 + i], 0xFF) << i;
	EXPECT_EQ(raw[69 + 12], 0);
	EXPECT_EQ(raw[261], 1);  /* max slices */
	EXPECT_EQ(raw[262], 6);  /* max subslices */
	EXPECT_EQ(raw[263], 16); /* max EUs per subslice */
	EXPECT_EQ(raw[264], 1);  /* subslice stride */
	EXPECT_EQ(raw[265], 2);  /* EU stride */
	EXPECT_EQ(raw[266], 1);  /* topology valid */
	EXPECT_GE(Orvane::dataspace_size(gpu.info_dataspace()), sizeof(Gpu::Info));
}

TEST_F(Test_api, second_profile_reaches_sessions_opened_after_it)
{
	// Opened before the profile changes, so it must keep the chip id it started with.
	Gpu::Connection before(env);
	Gpu::Info second = Test_gpu::default_profile();
	second.chip_id = 0x4680;
	second.eu_total = 32;
	Test_gpu::set_profile(second);
	Gpu::Connection after(env);
	EXPECT_EQ(before.info()->chip_id, 0x9A49);
	EXPECT_EQ(after.info()->chip_id, 0x4680);
	EXPECT_EQ(after.info()->eu_total, 32u);
	EXPECT_EQ(Test_gpu::profile().chip_id, 0x4680);
	Test_gpu::reset();
	EXPECT_EQ(Test_gpu::profile().chip_id, 0x9A49);
}

TEST_F(Test_api, live_sessions_are_listed_in_opening_order_with_labels)
{
	// Counting by label keeps the result independent of other sessions that may be open.
	auto count = [](std::string const &label) {
		std::size_t n = 0;
		for (auto const &s : Test_gpu::sessions())
			n += s.label == label;
		return n;
	};
	std::uint64_t first_id;
	{
		Gpu::Connection a(env, 0x100000, "listed-a");
		Gpu::Connection b(env, 0x100000, "listed-b");
		first_id = Test_gpu::session(a).id;
		EXPECT_EQ(count("listed-a"), 1u);
		EXPECT_EQ(count("listed-b"), 1u);
		EXPECT_GT(Test_gpu::session(b).id, first_id);
		// Ids grow with each opening, so a list with strictly rising ids is in opening order.
		auto const all = Test_gpu::sessions();
		for (std::size_t i = 1; i < all.size(); i++)
			EXPECT_LT(all[i - 1].id, all[i].id);
	}
	EXPECT_EQ(count("listed-a"), 0u);
	EXPECT_EQ(count("listed-b"), 0u);
}

} // namespace
} // namespace Gpu_test
