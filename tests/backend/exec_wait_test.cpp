/*
 * The wait of an execution: it really blocks until the engine has run the
 * batch, also when a completion check raises, and it also works for a
 * context whose session has no information block.
 */
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "context_fixture.h"

using namespace Zil::Test;
using Gpu::Op;
using Orvane::Host::Test_log::Capture;
namespace Test_gpu = Orvane::Host::Test_gpu;

// Slows the engine by a known delay and checks that an execution returns only once its batch has
// completed, by comparing the submitted and completed numbers of the session and reading the
// target back. Each test creates its own context, because the switch for the information block has
// to be set before the session exists. Injected raises come after that, since they are aimed at
// the session's file descriptor or must not disturb the setup. With the delay in place, a request
// that returned early would be caught with completed still behind submitted.
class Exec_wait : public Context_test
{
};

TEST_F(Exec_wait, an_execution_returns_only_after_a_slowed_engine_has_run_its_batch)
{
	std::uint32_t const ctx = context_create();
	std::uint32_t const target = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 0xD0E).end());
	Test_gpu::set_engine_delay(std::chrono::milliseconds(100));

	for (std::uint32_t round = 1; round <= 3; round++) {
		// Rewriting the batch is only sound because the previous execution was waited for. Each
		// round stores a new value, so an old result cannot pass for the current one.
		write_batch(code, Batch().store(0x10000, round).end());
		ASSERT_EQ(execute(ctx, {{target, 0x10000}, {code, 0x20000}}), 0);
		EXPECT_EQ(dword(target, 0), round) << "the batch has run";
		Session const s = session_of(ctx);
		// Sequence numbers start at 1 and grow by one per batch, so they equal the round.
		EXPECT_EQ(s.submitted, round);
		EXPECT_EQ(s.completed, round);
	}
}

TEST_F(Exec_wait, the_wait_sleeps_in_the_read_instead_of_polling_the_session)
{
	std::uint32_t const ctx = context_create();
	std::uint32_t const code = batch_buffer(Batch().end());
	Test_gpu::set_engine_delay(std::chrono::milliseconds(50));

	ASSERT_EQ(execute(ctx, {{code, 0x20000}}), 0);
	Session const s = session_of(ctx);
	EXPECT_EQ(s.completed, 1u);
	/* asked before the read and once after the completion woke it */
	EXPECT_GE(s.count(Op::COMPLETE), 1u);
	// A loop that kept asking during the 50 ms delay would go far beyond two calls.
	EXPECT_LE(s.count(Op::COMPLETE), 2u);
}

TEST_F(Exec_wait, every_listed_buffer_is_idle_after_the_execution)
{
	std::uint32_t const ctx = context_create();
	Test_gpu::set_engine_delay(std::chrono::milliseconds(20));
	std::vector<Entry> list;
	for (std::uint32_t i = 0; i < 4; i++)
		list.push_back({create(4096), 0x100000 + i * 0x1000});
	list.push_back({batch_buffer(Batch().end()), 0x10000});

	Capture log;
	ASSERT_EQ(execute(ctx, list), 0);
	// The second run is the actual check: it would log a warning for any entry the first had left
	// busy.
	ASSERT_EQ(execute(ctx, list), 0);
	EXPECT_TRUE(log.take().empty()) << "no buffer was still busy";
}

TEST_F(Exec_wait, without_an_information_block_the_wait_relies_on_the_session_alone)
{
	// Must come before context_create(), so that the context's session is made without the block.
	Test_gpu::set_node_info_attached(false);
	std::uint32_t const ctx = context_create();
	// The batch never writes to other; it is listed to show that a buffer becomes idle through the
	// completion, not through being written.
	std::uint32_t const target = create(4096), other = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 1).end());
	Test_gpu::set_engine_delay(std::chrono::milliseconds(50));

	Capture log;
	for (std::uint32_t round = 1; round <= 3; round++) {
		write_batch(code, Batch().store(0x10000, round).end());
		ASSERT_EQ(execute(ctx, {{target, 0x10000}, {other, 0x30000}, {code, 0x20000}}), 0);
		EXPECT_EQ(dword(target, 0), round);
	}
	EXPECT_TRUE(log.take().empty()) << "the waited execution's buffers became idle";
	EXPECT_EQ(session_of(ctx).completed, 3u);
}

struct Raising_check {
	// Becomes the suffix of the test's name, so it must be unique and consist of letters, digits
	// and underscores.
	char const *name;
	Gpu::Raise what;
	bool info_attached;
};

class Exec_wait_check : public Context_test, public ::testing::WithParamInterface<Raising_check>
{
};

TEST_P(Exec_wait_check, a_submitted_batch_is_waited_for_even_when_its_completion_check_raises)
{
	Test_gpu::set_node_info_attached(GetParam().info_attached);
	std::uint32_t const ctx = context_create();
	std::uint32_t const target = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 0x1111).end());
	Test_gpu::set_engine_delay(std::chrono::milliseconds(50));
	// Placed after the context exists, because the raise is tied to its session's descriptor, and
	// before the execution whose check it has to hit.
	Test_gpu::inject_node(Op::COMPLETE, 1, GetParam().what, session_of(ctx).fd);

	EXPECT_EQ(execute(ctx, {{target, 0x10000}, {code, 0x20000}}), 0);
	Session const s = session_of(ctx);
	EXPECT_EQ(s.raised_count(Op::COMPLETE), 1u);
	EXPECT_EQ(s.submitted, 1u);
	// Returning at the raise would find completed still at 0, as the engine holds the batch back
	// for 50 ms.
	EXPECT_EQ(s.completed, 1u) << "the request returned before its batch completed";

	/* the listed buffers are reported idle only now that the batch is done */
	for (std::uint32_t handle : {target, code}) {
		zil_i915_gem_busy busy{handle, 0xFFFF};
		ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_BUSY, &busy), 0);
		EXPECT_EQ(busy.busy, 0u);
	}
	EXPECT_EQ(dword(target, 0), 0x1111u);

	/* so the client may rewrite its batch: what ran is what it submitted */
	write_batch(code, Batch().store(0x10000, 0xBAD0).end());
	// Gives a batch that was still pending the time to run: it would then read the rewritten
	// commands and store 0xBAD0.
	Test_gpu::wait_idle();
	EXPECT_EQ(dword(target, 0), 0x1111u);
}

INSTANTIATE_TEST_SUITE_P(
        Raised, Exec_wait_check,
        ::testing::Values(
                Raising_check{"invalid_state", Gpu::Raise::INVALID_STATE, true},
                Raising_check{"invalid_state_without_block", Gpu::Raise::INVALID_STATE, false},
                Raising_check{"session_out_of_ram", Gpu::Raise::OUT_OF_RAM, true},
                Raising_check{"budget_out_of_caps", Gpu::Raise::BUDGET_OUT_OF_CAPS, true},
                Raising_check{"conflicting_id_without_block", Gpu::Raise::CONFLICTING_ID, false}),
        [](auto const &info) { return std::string(info.param.name); });

TEST_F(Exec_wait, a_wait_that_can_never_see_its_completion_fails_with_eio_when_its_number_is_another_files)
{
	Test_gpu::set_node_info_attached(false);
	std::uint32_t const ctx = context_create();
	std::uint32_t const code = batch_buffer(Batch().end());
	int const fd = session_of(ctx).fd;
	ASSERT_GE(fd, 0);
	/* the client puts a file of its own on the context's number */
	int const other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(other, 0);
	// The number now refers to /dev/null, so a read on it can no longer report a completion of the
	// session.
	ASSERT_EQ(::dup2(other, fd), fd);
	::close(other);
	// With every completion check raising as well, neither way of learning about the completion is
	// left.
	Test_gpu::inject_every(Op::COMPLETE, 1, Gpu::Raise::INVALID_STATE);

	errno = 0;
	EXPECT_EQ(execute(ctx, {{code, 0x10000}}), -1);
	// EIO marks a failure after submission, unlike the EINVAL of requests refused before anything
	// runs.
	EXPECT_EQ(errno, EIO);
	EXPECT_EQ(session_of(ctx).submitted, 1u) << "the batch was submitted";
	EXPECT_EQ(context_destroy(ctx), 0);
	// dup2 does not copy the close-on-exec flag, so an open descriptor gives 0 here, while one
	// closed by context_destroy() would give -1.
	EXPECT_EQ(::fcntl(fd, F_GETFD), 0) << "the client's file stays open";
	::close(fd);
}
