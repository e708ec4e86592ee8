/*
 * EXECBUFFER2: what a batch does lands in the listed buffers, which entry is
 * the batch, which executions are refused before anything runs, what a
 * failing entry leaves behind, GEM_BUSY and GEM_WAIT, and what an execution
 * of buffers that are in place costs on the session.
 */
#include "context_fixture.h"

using namespace Zil::Test;
using Gpu::Op;
using Orvane::Host::Test_log::Capture;
namespace Test_gpu = Orvane::Host::Test_gpu;

// Runs small batches through EXECBUFFER2 in a context the fixture has ready and judges each run
// from three sides: what the target buffers hold when read back, what the request returns with
// errno and log lines, and how the call counters of the GPU session moved. A request takes its
// entries in order, so one that fails midway leaves earlier entries mapped and marked busy. That
// state carries over to the next request of the same test, which is why several tests depend on
// the exact order of their executions. Counters are compared before and after a step, or checked
// to be zero where nothing may have run.
class Exec_batch : public Context_in_use
{
protected:
	// Sums over all sessions rather than asking only the one of ctx, so a zero also rules out a
	// batch that was submitted through some other session.
	std::uint64_t executions()
	{
		std::uint64_t n = 0;
		for (Session const &s : Test_gpu::sessions())
			n += s.count(Op::EXECUTE);
		return n;
	}
};

TEST_F(Exec_batch, values_stored_by_a_batch_appear_in_the_target_at_their_offsets)
{
	std::uint64_t const at = 0x40000000;
	std::uint32_t const target = create(3 * 4096);
	// The offsets sit at the edges: 4092 and 4096 are the last dword of the first page and the
	// first of the second, and 3 * 4096 - 4 = 12284 is the last dword of the buffer.
	struct Store {
		std::uint64_t offset;
		std::uint32_t value;
	} const stores[] = {{0, 0x11111111},
	                    {4, 0x22222222},
	                    {4092, 0x33333333},
	                    {4096, 0x44444444},
	                    {3 * 4096 - 4, 0x55555555}};
	Batch batch;
	for (Store const &s : stores)
		batch.store(at + s.offset, s.value);
	std::uint32_t const code = batch_buffer(batch.end());

	ASSERT_EQ(execute(ctx, {{target, at}, {code, 0x1000}}), 0);
	for (Store const &s : stores)
		EXPECT_EQ(dword(target, s.offset), s.value) << "offset " << s.offset;
	// Offset 8 directly follows the store at 4, so a store that wrote 8 bytes instead of 4 would
	// show here.
	EXPECT_EQ(dword(target, 8), 0u) << "nothing else written";
	EXPECT_TRUE(session_of(ctx).faults.empty());
}

TEST_F(Exec_batch, the_2d_engine_fills_the_target_through_its_mapping)
{
	// A row is 64 * 4 = 256 bytes and the fill covers 32 of the 64 rows. The last filled pixel is
	// therefore at 31 * 256 + 63 * 4 = 8188, and row 32 starts at 8192.
	std::uint32_t const target = create(64 * 64 * 4);
	std::uint32_t const code =
	        batch_buffer(Batch().fill(0x80000, 64 * 4, 64, 32, 0xFF00FF00).end());
	ASSERT_EQ(execute(ctx, {{target, 0x80000}, {code, 0x1000}}), 0);
	EXPECT_EQ(dword(target, 0), 0xFF00FF00u);
	EXPECT_EQ(dword(target, 31 * 256 + 63 * 4), 0xFF00FF00u);
	EXPECT_EQ(dword(target, 32 * 256), 0u) << "row 32 is outside the rectangle";
}

TEST_F(Exec_batch, the_batch_is_the_last_entry_or_with_batch_first_the_first)
{
	std::uint32_t const target = create(4096);
	std::uint32_t const first = batch_buffer(Batch().store(0x10000, 0xF1).end());
	std::uint32_t const last = batch_buffer(Batch().store(0x10004, 0x1A).end());
	// Both outer entries are complete batches that store to different offsets of the target, so
	// the target itself tells which of them ran.
	std::vector<Entry> const list = {{first, 0x20000}, {target, 0x10000}, {last, 0x30000}};

	ASSERT_EQ(execute(ctx, list), 0);
	EXPECT_EQ(dword(target, 0), 0u);
	EXPECT_EQ(dword(target, 4), 0x1Au);

	ASSERT_EQ(execute(ctx, list, ZIL_I915_EXEC_NO_RELOC | ZIL_I915_EXEC_BATCH_FIRST), 0);
	EXPECT_EQ(dword(target, 0), 0xF1u);
}

TEST_F(Exec_batch, a_single_entry_is_its_own_batch_either_way)
{
	/* the batch stores into itself, behind its own commands */
	std::uint32_t const code = batch_buffer(Batch().store(0x50000 + 2048, 0xAB).end());
	for (std::uint64_t flags :
	     {std::uint64_t(ZIL_I915_EXEC_NO_RELOC),
	      std::uint64_t(ZIL_I915_EXEC_NO_RELOC | ZIL_I915_EXEC_BATCH_FIRST)}) {
		// Only the stored dword is cleared; the commands at the start of the buffer must survive.
		// Without this the second round could pass on the value left by the first.
		std::memset(static_cast<char *>(map(code)) + 2048, 0, 4);
		ASSERT_EQ(execute(ctx, {{code, 0x50000}}, flags), 0);
		EXPECT_EQ(dword(code, 2048), 0xABu) << flags;
	}
}

TEST_F(Exec_batch, the_batch_runs_from_its_first_byte_whatever_the_start_offset_says)
{
	std::uint32_t const target = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 0x5EED).end());
	std::vector<zil_i915_gem_exec_object2> objects;
	// The record is built by hand because the start offset and length have to be changed between
	// filling it in and sending it.
	auto exec = exec_record(ctx, objects, {{target, 0x10000}, {code, 0x20000}});
	exec.batch_start_offset = 16; /* where MI_BATCH_BUFFER_END is */
	exec.batch_len = 4;
	ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec), 0);
	// A run that began at offset 16 would end at once and leave the target without the value.
	EXPECT_EQ(dword(target, 0), 0x5EEDu);
}

TEST_F(Exec_batch, without_the_no_relocation_flag_it_fails_with_its_line_before_the_context_lookup)
{
	std::uint32_t const code = batch_buffer(Batch().end());
	// An unknown context fails with EINVAL as well, but silently, so it is the log line that
	// proves the flag was checked first.
	for (std::uint32_t context : {ctx, 0u, 42u}) {
		Capture log;
		EXPECT_EQ(execute(context, {{code, 0x1000}}, ZIL_I915_EXEC_BATCH_FIRST), -1);
		EXPECT_EQ(errno, EINVAL);
		EXPECT_EQ(texts(log.take()), std::vector<std::string>{"no relocation supported"});
	}
	EXPECT_EQ(executions(), 0u);
}

TEST_F(Exec_batch, unknown_contexts_empty_lists_and_unknown_handles_are_refused_before_anything_runs)
{
	std::uint32_t const code = batch_buffer(Batch().end());
	std::uint32_t const released = create(4096);
	ASSERT_EQ(close(released), 0);
	// In the three handle cases the batch entry is valid and comes last, so only the first entry
	// can be the reason for the refusal.
	struct Case {
		char const *what;
		std::uint32_t context;
		std::vector<Entry> entries;
	} const cases[] = {
	        {"context 0", 0, {{code, 0x1000}}},
	        {"context never made", 7, {{code, 0x1000}}},
	        {"empty list", ctx, {}},
	        {"handle 0", ctx, {{0, 0x2000}, {code, 0x1000}}},
	        {"released handle", ctx, {{released, 0x2000}, {code, 0x1000}}},
	        {"handle never made", ctx, {{0xFFFFF, 0x2000}, {code, 0x1000}}},
	};
	for (Case const &c : cases) {
		Capture log;
		// Reset for each case, so that EINVAL cannot be a leftover of the case before.
		errno = 0;
		EXPECT_EQ(execute(c.context, c.entries), -1) << c.what;
		EXPECT_EQ(errno, EINVAL) << c.what;
		// The silence sets these refusals apart from the one for relocations, which has the same
		// errno but logs a line.
		EXPECT_TRUE(log.take().empty()) << c.what;
	}
	EXPECT_EQ(executions(), 0u);
}

TEST_F(Exec_batch, an_entry_with_relocations_fails_and_leaves_the_entries_before_it_busy)
{
	std::uint32_t const a = create(4096), b = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 1).end());
	{
		Capture log;
		// The third value of an entry is its relocation count. The walk maps a, stops at b and
		// never reaches the batch.
		EXPECT_EQ(execute(ctx, {{a, 0x10000}, {b, 0x20000, 1}, {code, 0x30000}}), -1);
		EXPECT_EQ(errno, EINVAL);
		EXPECT_EQ(texts(log.take()), std::vector<std::string>{"no relocation supported"});
	}
	EXPECT_EQ(session_of(ctx).count(Op::MAP_GPU), 1u) << "a is mapped, b is not";
	EXPECT_EQ(executions(), 0u);
	EXPECT_EQ(dword(a, 0), 0u);

	/* a is still busy from the failed request: used anyway, with a warning */
	Capture log;
	ASSERT_EQ(execute(ctx, {{a, 0x10000}, {code, 0x30000}}), 0);
	EXPECT_EQ(texts(log.take()),
	          std::vector<std::string>{"handle: " + std::to_string(a) + " reused but is busy"});
	EXPECT_EQ(dword(a, 0), 1u);

	/* that execution completed it: no warning any more */
	ASSERT_EQ(execute(ctx, {{a, 0x10000}, {code, 0x30000}}), 0);
	EXPECT_TRUE(log.take().empty());
}

TEST_F(Exec_batch, a_completion_clears_every_busy_record_also_those_it_did_not_list)
{
	std::uint32_t const a = create(4096), b = create(4096), c = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 1).end());

	/* an entry with relocations ends the request: a and b stay busy */
	{
		Capture log;
		// Here c is the entry refused, so it is not marked busy itself and can be listed below
		// without a warning.
		EXPECT_EQ(execute(ctx, {{a, 0x10000}, {b, 0x20000}, {c, 0x40000, 1}, {code, 0x30000}}),
		          -1);
	}
	EXPECT_EQ(executions(), 0u);

	/* a busy record that goes leaves nothing behind for the next pass */
	ASSERT_EQ(close(b), 0);

	{
		/* neither a nor b is listed: no warning */
		Capture log;
		ASSERT_EQ(execute(ctx, {{c, 0x40000}, {code, 0x30000}}), 0);
		EXPECT_TRUE(log.take().empty());
	}

	/* that completion also cleared a, which it did not list */
	Capture log;
	ASSERT_EQ(execute(ctx, {{a, 0x10000}, {c, 0x40000}, {code, 0x30000}}), 0);
	EXPECT_TRUE(log.take().empty());
	EXPECT_EQ(dword(a, 0), 1u);
	// The refused request adds nothing; only the two successful ones count.
	EXPECT_EQ(executions(), 2u);
}

TEST_F(Exec_batch, a_mapping_the_session_refuses_ends_the_request_with_the_entries_before_it_in_place)
{
	std::uint32_t const a = create(4096), b = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 1).store(0x20000, 2).end());
	{
		/* b overlaps a */
		Capture log;
		// Both entries ask for address 0x10000. The session accepts a and raises on b, and unlike
		// a relocation this refusal logs nothing.
		EXPECT_EQ(execute(ctx, {{a, 0x10000}, {b, 0x10000}, {code, 0x30000}}), -1);
		EXPECT_TRUE(log.take().empty());
	}
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(session_of(ctx).raised_count(Op::MAP_GPU), 1u);
	EXPECT_EQ(executions(), 0u);

	/* a stayed mapped (and busy); b and the batch were not mapped */
	std::uint64_t const maps = session_of(ctx).count(Op::MAP_GPU);
	Capture log;
	ASSERT_EQ(execute(ctx, {{a, 0x10000}, {b, 0x20000}, {code, 0x30000}}), 0);
	// Counted as a difference from the state after the failure, so the mapping calls of the
	// refused request do not matter.
	EXPECT_EQ(session_of(ctx).count(Op::MAP_GPU), maps + 2) << "b and the batch, not a";
	// a is listed at the address it already has, so its mapping is kept instead of being undone
	// and made again.
	EXPECT_EQ(session_of(ctx).count(Op::UNMAP_GPU), 0u);
	EXPECT_EQ(texts(log.take()),
	          std::vector<std::string>{"handle: " + std::to_string(a) + " reused but is busy"});
	EXPECT_EQ(dword(a, 0), 1u);
	EXPECT_EQ(dword(b, 0), 2u);
	EXPECT_TRUE(session_of(ctx).faults.empty());
}

TEST_F(Exec_batch, executing_buffers_that_are_in_place_calls_nothing_on_the_session_but_execute)
{
	std::vector<Entry> list;
	for (std::uint32_t i = 0; i < 16; i++)
		list.push_back({create(4096), 0x100000 + i * 0x1000});
	list.push_back({batch_buffer(Batch().end()), 0x10000});
	// This first run pays for the mappings; only the second one is measured.
	ASSERT_EQ(execute(ctx, list), 0);

	auto before = calls_of(session_of(ctx));
	auto const main_before = calls_of(main_session());
	ASSERT_EQ(execute(ctx, list), 0);
	auto after = calls_of(session_of(ctx));

	EXPECT_EQ(after[unsigned(Op::EXECUTE)], before[unsigned(Op::EXECUTE)] + 1);
	/* the wait asks whether the batch is complete; nothing else happens */
	EXPECT_GE(after[unsigned(Op::COMPLETE)], before[unsigned(Op::COMPLETE)] + 1);
	// The two counters that may move are evened out, so that the comparison of the whole set then
	// demands that every other operation was called exactly as often as before.
	before[unsigned(Op::EXECUTE)] = after[unsigned(Op::EXECUTE)];
	before[unsigned(Op::COMPLETE)] = after[unsigned(Op::COMPLETE)];
	EXPECT_EQ(after, before);
	EXPECT_EQ(calls_of(main_session()), main_before);
}

TEST_F(Exec_batch, a_faulting_batch_completes_and_the_request_returns)
{
	std::uint32_t const code = batch_buffer(Batch().raw(0x7FFFFFFF).end());
	// The fault is not reported to the caller: the request succeeds, and only the session records
	// it.
	ASSERT_EQ(execute(ctx, {{code, 0x1000}}), 0);
	Session const s = session_of(ctx);
	EXPECT_EQ(s.faults.size(), 1u);
	// The wait depends on this: a faulted batch must still advance the completed number, or the
	// request would not return.
	EXPECT_EQ(s.completed, s.submitted);
}

TEST_F(Exec_batch, a_submission_refused_for_quota_is_repeated_after_an_upgrade)
{
	std::uint32_t const target = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 0x51).end());
	// Puts both buffers in place first, so that the rounds below have nothing left to map and the
	// injected raise meets the submission alone.
	ASSERT_EQ(execute(ctx, {{target, 0x10000}, {code, 0x20000}}), 0);
	int const fd = session_of(ctx).fd;

	for (Gpu::Raise what : {Gpu::Raise::OUT_OF_RAM, Gpu::Raise::OUT_OF_CAPS}) {
		Session const before = session_of(ctx);
		// Cleared in each round, so that 0x51 can only come from the repeated submission.
		std::memset(map(target), 0, 4);
		Test_gpu::inject_node(Op::EXECUTE, 1, what, fd);

		ASSERT_EQ(execute(ctx, {{target, 0x10000}, {code, 0x20000}}), 0);
		Session const after = session_of(ctx);
		EXPECT_EQ(after.raised_count(Op::EXECUTE), before.raised_count(Op::EXECUTE) + 1);
		EXPECT_EQ(after.count(Op::UPGRADE), before.count(Op::UPGRADE) + 1);
		// The refused attempt counts as a raise but takes no sequence number, so one request still
		// advances submitted by exactly one.
		EXPECT_EQ(after.submitted, before.submitted + 1) << "submitted once";
		EXPECT_EQ(dword(target, 0), 0x51u);
	}
}

TEST_F(Exec_batch, after_an_execution_busy_reports_idle_and_a_released_handle_fails)
{
	std::uint32_t const target = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 1).end());
	ASSERT_EQ(execute(ctx, {{target, 0x10000}, {code, 0x20000}}), 0);

	for (std::uint32_t handle : {target, code}) {
		// Seeded with a value other than 0, so that reading 0 proves the request wrote the field.
		zil_i915_gem_busy busy{handle, 0xFFFF};
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_BUSY, &busy), 0);
		EXPECT_EQ(busy.busy, 0u);
	}

	ASSERT_EQ(close(target), 0);
	zil_i915_gem_busy busy{target, 0xFFFF};
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_BUSY, &busy), -1);
	EXPECT_EQ(errno, EINVAL);
	// A failed request leaves the record as it was, so the seed is still there.
	EXPECT_EQ(busy.busy, 0xFFFFu);
}

TEST_F(Exec_batch, gem_wait_returns_at_once_for_any_record)
{
	// Handle 0 is refused as an entry of an execution, yet the wait accepts it: the handle is not
	// checked. Every field must also come back unchanged.
	for (std::uint32_t handle : {0u, 1u, 0xFFFFFFFFu}) {
		zil_i915_gem_wait wait{handle, 0xAB, -1};
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_WAIT, &wait), 0);
		EXPECT_EQ(wait.bo_handle, handle);
		EXPECT_EQ(wait.flags, 0xABu);
		EXPECT_EQ(wait.timeout_ns, -1);
	}
}

TEST_F(Exec_batch, a_list_without_its_array_is_refused)
{
	// The zeroed record leaves buffers_ptr null while the count says 3. Flag and context are
	// valid, so neither of their checks can answer first, and the result is EFAULT rather than
	// EINVAL.
	zil_i915_gem_execbuffer2 exec{};
	exec.buffer_count = 3;
	exec.flags = ZIL_I915_EXEC_NO_RELOC;
	exec.rsvd1 = ctx;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec), -1);
	EXPECT_EQ(errno, EFAULT);
}
