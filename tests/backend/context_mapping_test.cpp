/*
 * Buffers in the GPU address spaces of contexts: chunk imports, mappings at
 * the client's addresses (canonical ones included), remapping, separate
 * address spaces, zil_unmap_ppgtt, releasing a mapped buffer, and the quota
 * of a context's session.
 */
#include "context_fixture.h"

using namespace Zil::Test;
using Gpu::Op;
using Gpu::Raise;
using Orvane::Host::Test_log::Capture;
namespace Test_gpu = Orvane::Host::Test_gpu;

// Each test runs small batches in a context, then compares the calls, live mappings and faults
// recorded for that context's session with what the batch wrote into a buffer. store() is the
// usual path: it writes one dword through the GPU, and dword() reads it back at a byte offset,
// which shows the buffer an address led to. Sessions keep counting through a test, so many checks
// compare with a snapshot taken just before the step of interest. Failures are provoked by
// injecting a raise into a numbered call of one operation.
class Context_mapping : public Context_in_use
{
protected:
	// Handle of the shared batch buffer, 0 until the first store() creates it. Keeping it means
	// that, after a context's first store(), the batch adds no new mapping to the counts the tests
	// compare.
	std::uint32_t code = 0;

	/* Runs a batch in the context that stores value at address, with the
	 * buffers listed at their addresses; the batch buffer is the same
	 * every time and lives at 0x7000000. */
	int store(std::uint32_t context, std::vector<Entry> entries, std::uint64_t address,
	          std::uint32_t value)
	{
		if (!code)
			code = create(4096);
		write_batch(code, Batch().store(address, value).end());
		// entries is the callee's own copy, so the caller's list stays as it was. The batch goes
		// last, as in the other lists here, and test buffers must keep clear of its page at
		// 0x7000000.
		entries.push_back({code, 0x7000000});
		return execute(context, entries);
	}
};

TEST_F(Context_mapping, a_chunk_is_exported_and_imported_once_per_context)
{
	std::uint32_t const a = create(4096), b = create(8192);
	std::uint32_t const batch = batch_buffer(Batch().end());
	ASSERT_EQ(vram_of(a).id, vram_of(b).id) << "small buffers share chunk 0";
	// A baseline, as the main session may have exported before; the new context's import count is
	// compared with 1 directly.
	std::uint64_t const exports = main_session().count(Op::EXPORT_VRAM);

	// Three buffers, the batch included, cost one export and one import, because the import is per
	// chunk and not per buffer.
	ASSERT_EQ(execute(ctx, {{a, 0x100000}, {b, 0x200000}, {batch, 0x300000}}), 0);
	EXPECT_EQ(main_session().count(Op::EXPORT_VRAM), exports + 1);
	EXPECT_EQ(session_of(ctx).count(Op::IMPORT_VRAM), 1u);
	EXPECT_EQ(session_of(ctx).vram, 1u);

	ASSERT_EQ(execute(ctx, {{a, 0x100000}, {b, 0x200000}, {batch, 0x300000}}), 0);
	EXPECT_EQ(main_session().count(Op::EXPORT_VRAM), exports + 1) << "nothing new to import";
	EXPECT_EQ(session_of(ctx).count(Op::IMPORT_VRAM), 1u);

	std::uint32_t const second = context_create();
	ASSERT_EQ(execute(second, {{a, 0x100000}, {b, 0x200000}, {batch, 0x300000}}), 0);
	// The second context needs an export of its own even though the first already imported the
	// same chunk, so the total is now exports + 2.
	EXPECT_EQ(main_session().count(Op::EXPORT_VRAM), exports + 2);
	EXPECT_EQ(session_of(second).count(Op::IMPORT_VRAM), 1u);
	EXPECT_EQ(session_of(ctx).count(Op::IMPORT_VRAM), 1u);
}

TEST_F(Context_mapping, buffers_of_two_chunks_import_both_chunks)
{
	std::uint32_t const small = create(4096);
	// One page more than 16 MiB, so it cannot share the chunk of the small buffer; the ASSERT_NE
	// below confirms this.
	std::uint32_t const large = create(0x1000000 + 4096);
	std::uint32_t const batch = batch_buffer(Batch().end());
	ASSERT_NE(vram_of(small).id, vram_of(large).id);

	// The large buffer covers 0x10000000 to 0x11001000, clear of the other two.
	ASSERT_EQ(execute(ctx, {{small, 0x100000}, {large, 0x10000000}, {batch, 0x300000}}), 0);
	EXPECT_EQ(session_of(ctx).count(Op::IMPORT_VRAM), 2u);
	EXPECT_EQ(session_of(ctx).vram, 2u);
}

TEST_F(Context_mapping, a_canonical_address_reaches_the_session_as_its_low_48_bits)
{
	// Bit 47 is set, so the canonical form repeats it in bits 48 to 63; dropping these from
	// 0xFFFF800000010000 leaves 0x800000010000.
	std::uint64_t const canonical = 0xFFFF800000010000ull, plain = 0x800000010000ull;
	std::uint32_t const target = create(4096);

	// The buffer is listed at the canonical address while the batch writes to the plain one, so
	// the value arrives only if both mean the same place.
	ASSERT_EQ(store(ctx, {{target, canonical}}, plain + 8, 0xC0FFEE), 0);
	EXPECT_EQ(dword(target, 8), 0xC0FFEEu) << "mapped at the 48-bit address";
	EXPECT_TRUE(session_of(ctx).faults.empty());

	/* the record keeps the full address: the same canonical address needs
	 * no new mapping, the plain one is another address */
	std::uint64_t const maps = session_of(ctx).count(Op::MAP_GPU);
	ASSERT_EQ(store(ctx, {{target, canonical}}, plain + 12, 1), 0);
	EXPECT_EQ(session_of(ctx).count(Op::MAP_GPU), maps);
	EXPECT_EQ(session_of(ctx).count(Op::UNMAP_GPU), 0u);

	// The low 48 bits agree, yet the changed form costs an unmap, and the write at plain + 16
	// shows that the buffer is mapped again.
	ASSERT_EQ(store(ctx, {{target, plain}}, plain + 16, 2), 0);
	EXPECT_EQ(session_of(ctx).count(Op::UNMAP_GPU), 1u);
	EXPECT_EQ(dword(target, 16), 2u);
}

TEST_F(Context_mapping, a_buffer_listed_at_a_new_address_moves_there_and_its_old_address_faults)
{
	std::uint32_t const target = create(4096);
	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 1), 0);
	std::uint64_t const unmaps = session_of(ctx).count(Op::UNMAP_GPU);

	// 0x500004 is 4 bytes past the new start, hence the check of dword(target, 4).
	ASSERT_EQ(store(ctx, {{target, 0x500000}}, 0x500004, 2), 0);
	EXPECT_EQ(session_of(ctx).count(Op::UNMAP_GPU), unmaps + 1);
	EXPECT_EQ(dword(target, 4), 2u);
	EXPECT_TRUE(session_of(ctx).faults.empty());

	// The list leaves target out, so nothing maps it back at 0x100000. The write is recorded as a
	// fault, execute() still returns 0, and byte 8 of the buffer stays 0.
	ASSERT_EQ(store(ctx, {}, 0x100008, 3), 0) << "a fault still completes";
	EXPECT_EQ(session_of(ctx).faults.size(), 1u);
	EXPECT_EQ(dword(target, 8), 0u);
}

TEST_F(Context_mapping, two_contexts_are_separate_address_spaces)
{
	std::uint32_t const other = context_create();
	std::uint32_t const x = create(4096), y = create(4096);

	ASSERT_EQ(store(ctx, {{x, 0x100000}}, 0x100000, 0x11), 0);
	// The same GPU address is used in both contexts on purpose: a shared address space would send
	// 0x22 to x or need a remap.
	ASSERT_EQ(store(other, {{y, 0x100000}}, 0x100000, 0x22), 0);
	EXPECT_EQ(dword(x, 0), 0x11u);
	EXPECT_EQ(dword(y, 0), 0x22u);

	/* x is unknown to the other context: its address there is y's */
	ASSERT_EQ(store(other, {}, 0x100004, 0x33), 0);
	// The empty list still reaches y, because mappings outlive the execution that made them.
	EXPECT_EQ(dword(y, 4), 0x33u);
	EXPECT_EQ(dword(x, 4), 0u);
}

TEST_F(Context_mapping, zil_unmap_ppgtt_unmaps_in_every_context_and_the_next_execution_maps_again)
{
	std::uint32_t const other = context_create();
	std::uint32_t const target = create(4096);
	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 1), 0);
	ASSERT_EQ(store(other, {{target, 0x200000}}, 0x200000, 2), 0);
	std::size_t const mappings = session_of(ctx).mappings;
	std::uint64_t const maps = session_of(ctx).count(Op::MAP_GPU);

	// The call names no context, yet it has to reach the sessions of both.
	zil_unmap_ppgtt(target);
	EXPECT_EQ(session_of(ctx).count(Op::UNMAP_GPU), 1u);
	EXPECT_EQ(session_of(other).count(Op::UNMAP_GPU), 1u);
	// Only target's mapping goes; the batch buffer stays mapped, which is why a single new map is
	// expected after the next store().
	EXPECT_EQ(session_of(ctx).mappings, mappings - 1);

	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100004, 3), 0);
	EXPECT_EQ(session_of(ctx).count(Op::MAP_GPU), maps + 1);
	EXPECT_EQ(dword(target, 4), 3u);
}

TEST_F(Context_mapping, zil_unmap_ppgtt_of_a_handle_no_context_knows_changes_nothing)
{
	std::uint32_t const target = create(4096);
	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 1), 0);
	auto const calls = calls_of(session_of(ctx));

	// The first handle exists but was never listed in an execution; the second was not created by
	// this test.
	zil_unmap_ppgtt(create(4096));
	zil_unmap_ppgtt(0xFFFFFFu);
	EXPECT_EQ(calls_of(session_of(ctx)), calls);
}

TEST_F(Context_mapping, a_buffer_released_while_mapped_in_two_contexts_leaves_both)
{
	std::uint32_t const other = context_create();
	std::uint32_t const target = create(4096);
	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 1), 0);
	ASSERT_EQ(store(other, {{target, 0x100000}}, 0x100000, 2), 0);
	// These are copies, so they keep the counts from before close() while the sessions go on
	// counting.
	Session const before_a = session_of(ctx), before_b = session_of(other);

	ASSERT_EQ(close(target), 0);
	for (auto [before, after] :
	     {std::pair{before_a, session_of(ctx)}, std::pair{before_b, session_of(other)}}) {
		EXPECT_EQ(after.count(Op::UNMAP_GPU), before.count(Op::UNMAP_GPU) + 1);
		EXPECT_EQ(after.mappings, before.mappings - 1);
		EXPECT_EQ(after.vram, before.vram) << "the chunk stays imported";
	}

	/* the handle is gone for executions */
	EXPECT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 3), -1);
	EXPECT_EQ(errno, EINVAL);

	/* a new buffer of the same chunk needs no new import */
	std::uint32_t const next = create(4096);
	// The address that target held is free again and takes the new buffer.
	ASSERT_EQ(store(ctx, {{next, 0x100000}}, 0x100000, 4), 0);
	EXPECT_EQ(session_of(ctx).count(Op::IMPORT_VRAM), before_a.count(Op::IMPORT_VRAM));
	EXPECT_EQ(dword(next, 0), 4u);
}

TEST_F(Context_mapping, a_released_buffer_leaves_the_contexts_that_know_it_and_spares_the_rest)
{
	std::uint32_t const b = context_create(), c = context_create(), stranger = context_create();
	std::uint32_t const target = create(4096), keep = create(4096);
	for (std::uint32_t context : {ctx, b, c})
		ASSERT_EQ(store(context, {{target, 0x100000}, {keep, 0x200000}}, 0x100000, 1), 0);
	ASSERT_EQ(store(stranger, {{keep, 0x200000}}, 0x200000, 2), 0);
	/* a context that knew the buffer and went is no holder any more */
	std::uint32_t const gone = context_create();
	ASSERT_EQ(store(gone, {{target, 0x100000}}, 0x100000, 3), 0);
	// The context goes while it still maps target, so the close() below has to cope with a former
	// holder whose session has ended.
	ASSERT_EQ(context_destroy(gone), 0);

	std::map<std::uint32_t, Session> before;
	for (std::uint32_t context : {ctx, b, c, stranger})
		before[context] = session_of(context);
	ASSERT_EQ(close(target), 0);

	for (std::uint32_t context : {ctx, b, c}) {
		Session const after = session_of(context);
		EXPECT_EQ(after.count(Op::UNMAP_GPU), before[context].count(Op::UNMAP_GPU) + 1)
		        << "context " << context;
		EXPECT_EQ(after.mappings, before[context].mappings - 1) << "context " << context;
	}
	EXPECT_EQ(calls_of(session_of(stranger)), calls_of(before[stranger]));

	/* the other records stay in place: keep needs no new mapping anywhere */
	for (std::uint32_t context : {ctx, b, c, stranger}) {
		// The value is the context's own id, so reading it back shows that this context's write
		// arrived and not that of the previous round.
		ASSERT_EQ(store(context, {{keep, 0x200000}}, 0x200004, context), 0);
		EXPECT_EQ(dword(keep, 4), context);
		EXPECT_EQ(session_of(context).count(Op::MAP_GPU), before[context].count(Op::MAP_GPU))
		        << "context " << context;
	}
	{
		Capture log;
		// A second close of the same handle fails and logs exactly one line with the handle in
		// decimal.
		EXPECT_EQ(close(target), -1);
		EXPECT_EQ(texts(log.take()), std::vector<std::string>{
		                                     "_free_buffer: invalid handle " +
		                                     std::to_string(target)});
	}

	/* releasing keep unmaps it in each of its four holders */
	std::vector<std::uint64_t> unmaps;
	// The baselines differ: ctx, b and c have already unmapped target once, stranger has unmapped
	// nothing. Both loops must visit the contexts in the same order, since unmaps is read by
	// position.
	for (std::uint32_t context : {ctx, b, c, stranger})
		unmaps.push_back(session_of(context).count(Op::UNMAP_GPU));
	ASSERT_EQ(close(keep), 0);
	std::size_t i = 0;
	for (std::uint32_t context : {ctx, b, c, stranger})
		EXPECT_EQ(session_of(context).count(Op::UNMAP_GPU), unmaps[i++] + 1);
}

TEST_F(Context_mapping, zil_unmap_ppgtt_visits_only_the_contexts_that_know_the_buffer)
{
	std::uint32_t const b = context_create(), stranger = context_create();
	std::uint32_t const target = create(4096), keep = create(4096);
	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 1), 0);
	ASSERT_EQ(store(b, {{target, 0x100000}}, 0x100000, 2), 0);
	// stranger has another buffer at the same address, so an unmap that went by address and not by
	// buffer would show in its calls.
	ASSERT_EQ(store(stranger, {{keep, 0x100000}}, 0x100000, 3), 0);
	auto const stranger_calls = calls_of(session_of(stranger));

	zil_unmap_ppgtt(target);
	EXPECT_EQ(session_of(ctx).count(Op::UNMAP_GPU), 1u);
	EXPECT_EQ(session_of(b).count(Op::UNMAP_GPU), 1u);
	EXPECT_EQ(calls_of(session_of(stranger)), stranger_calls);

	/* the records stay: releasing the buffer now unmaps nothing more */
	ASSERT_EQ(close(target), 0);
	EXPECT_EQ(session_of(ctx).count(Op::UNMAP_GPU), 1u);
	EXPECT_EQ(session_of(b).count(Op::UNMAP_GPU), 1u);
}

TEST_F(Context_mapping, a_mapping_the_session_no_longer_knows_does_not_keep_a_buffer_alive)
{
	std::uint32_t const target = create(4096);
	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 1), 0);
	// The fd limits the injection to this context's session, whose first unmap will raise.
	Test_gpu::inject_node(Op::UNMAP_GPU, 1, Raise::INVALID_STATE, session_of(ctx).fd);

	EXPECT_EQ(close(target), 0);
	// Shows that close() did attempt the unmap and succeeded in spite of the raise.
	EXPECT_EQ(session_of(ctx).raised_count(Op::UNMAP_GPU), 1u);
	EXPECT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 2), -1) << "the handle is gone";
}

TEST_F(Context_mapping, quota_of_the_context_session_is_upgraded_and_the_step_repeated)
{
	std::uint32_t const target = create(4096);
	int const fd = session_of(ctx).fd;
	Test_gpu::inject_node(Op::IMPORT_VRAM, 1, Raise::OUT_OF_CAPS, fd);
	// Call 2 is the repeat of call 1, so a single mapping step passes through a RAM upgrade and a
	// capability upgrade before call 3 succeeds.
	Test_gpu::inject_node(Op::MAP_GPU, 1, Raise::OUT_OF_RAM, fd);
	Test_gpu::inject_node(Op::MAP_GPU, 2, Raise::OUT_OF_CAPS, fd);
	Session const before = session_of(ctx);

	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 7), 0);
	Session const after = session_of(ctx);
	EXPECT_EQ(dword(target, 0), 7u);
	EXPECT_EQ(after.raised_count(Op::IMPORT_VRAM), 1u);
	EXPECT_EQ(after.raised_count(Op::MAP_GPU), 2u);
	// One upgrade for the import and two for the mapping make 3. Two of them were for
	// capabilities, at 2 each, which gives the 4 below.
	EXPECT_EQ(after.count(Op::UPGRADE), before.count(Op::UPGRADE) + 3);
	EXPECT_EQ(after.cap_quota, before.cap_quota + 4);
	EXPECT_GE(after.ram_quota, before.ram_quota + 0x100000);
}

TEST_F(Context_mapping, an_export_refused_for_quota_upgrades_the_main_session_and_is_repeated)
{
	std::uint32_t const target = create(4096);
	Session const main_before = main_session();
	Test_gpu::inject(Op::EXPORT_VRAM, 1, Raise::OUT_OF_CAPS, backend().main_connection());
	Test_gpu::inject(Op::EXPORT_VRAM, 2, Raise::OUT_OF_RAM, backend().main_connection());

	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 9), 0);
	Session const main_after = main_session();
	EXPECT_EQ(dword(target, 0), 9u);
	EXPECT_EQ(main_after.raised_count(Op::EXPORT_VRAM), 2u);
	EXPECT_EQ(main_after.count(Op::UPGRADE), main_before.count(Op::UPGRADE) + 2);
	EXPECT_EQ(main_after.cap_quota, main_before.cap_quota + 2);
	EXPECT_EQ(main_after.ram_quota, main_before.ram_quota + 0x200000);
	// Only the export is repeated, so the context still imports once.
	EXPECT_EQ(session_of(ctx).count(Op::IMPORT_VRAM), 1u);
}

TEST_F(Context_mapping, a_refused_upgrade_fails_the_execution_cleanly)
{
	std::uint32_t const target = create(4096);
	int const fd = session_of(ctx).fd;
	std::uint64_t const budget = Test_gpu::budget().ram_budget;
	// The budget is cut to what is already in use, which leaves nothing for an upgrade to take.
	Test_gpu::set_ram_budget(Test_gpu::budget().ram_used);
	Test_gpu::inject_node(Op::MAP_GPU, 1, Raise::OUT_OF_RAM, fd);

	EXPECT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 7), -1);
	EXPECT_EQ(errno, ENOMEM);
	// The execution must stop at the failed mapping and submit nothing.
	EXPECT_EQ(session_of(ctx).count(Op::EXECUTE), 0u);

	/* with the budget back the same execution goes through */
	Test_gpu::set_ram_budget(budget);
	// The injection covered the first MAP_GPU call only, so this attempt meets no raise.
	ASSERT_EQ(store(ctx, {{target, 0x100000}}, 0x100000, 8), 0);
	EXPECT_EQ(dword(target, 0), 8u);
}

TEST(Context_mapping_entry, zil_unmap_ppgtt_before_the_backend_exists_does_nothing)
{
	// Needs a process in which no backend has been set up. The request after the call must still
	// fail with EIO, which shows that zil_unmap_ppgtt() did not bring the backend up.
	expect_in_fresh_process([] {
		zil_unmap_ppgtt(1);
		zil_i915_gem_context_create arg{};
		if (request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg) != -1 || errno != EIO)
			return std::string("requests still fail with EIO");
		return std::string();
	});
}
