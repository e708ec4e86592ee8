/*
 * EXECBUFFER2 across fork: a child of a process that has executed batches
 * creates a context and executes in it, also when the engine was busy with
 * the parent's batches at the fork; the contexts it inherited execute
 * nothing there (their sessions are the parent's), and the parent goes on
 * as before.
 */
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "child_process.h"
#include "context_fixture.h"
#include "orvane/framework/attached_dataspace.h"
#include "orvane/vfs_gpu.h"

using namespace Zil::Test;
namespace Test_gpu = Orvane::Host::Test_gpu;

/* A child of a multi-threaded process that starts a thread (the child's
 * engine) is not supported by ThreadSanitizer, which ends such a child. */
#if defined(__SANITIZE_THREAD__)
#define ZIL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZIL_THREAD_SANITIZER 1
#endif
#endif

namespace
{

constexpr auto child_time_limit = std::chrono::seconds(30);

} // namespace

class Exec_fork : public Context_in_use
{
protected:
	void SetUp() override
	{
#ifdef ZIL_THREAD_SANITIZER
		GTEST_SKIP() << "ThreadSanitizer ends a forked child that starts a thread";
#endif
		Context_in_use::SetUp();
	}

	/* A new buffer of zeros (a new buffer may hold what an earlier one
	 * left in its memory). */
	std::uint32_t cleared(std::size_t size)
	{
		std::uint32_t const handle = create(size);
		if (void *at = handle ? map(handle) : nullptr)
			std::memset(at, 0, size);
		return handle;
	}

	/* Fills the upper half of a new buffer and stores a marker below it in
	 * the context: whether both landed and nothing else did. */
	bool fill_and_mark(std::uint32_t ctx_id, std::uint32_t colour, std::uint32_t marker)
	{
		std::uint64_t const at = 0x80000;
		std::uint32_t const target = cleared(64 * 64 * 4);
		std::uint32_t const code = batch_buffer(Batch().fill(at, 64 * 4, 64, 32, colour)
		                                                .store(at + 32 * 256, marker)
		                                                .end());
		bool const done =
		        target && code && execute(ctx_id, {{target, at}, {code, 0x1000}}) == 0;
		bool const landed = done && dword(target, 0) == colour &&
		                    dword(target, 31 * 256 + 63 * 4) == colour &&
		                    dword(target, 32 * 256) == marker &&
		                    dword(target, 32 * 256 + 4) == 0;
		close(code);
		close(target);
		return landed;
	}

	/*
	 * Runs check() in a child of fork and returns its exit status: 0 when
	 * check() held and the child saw no test failure. A child that does
	 * not end in time is killed and fails the test.
	 */
	template <typename FN> int in_child(FN check)
	{
		return Zil::Test::in_child([&] { return check() && !HasFailure(); },
		                           child_time_limit);
	}
};

TEST_F(Exec_fork, a_child_creates_a_context_and_executes_in_it_and_the_parent_goes_on)
{
	ASSERT_TRUE(fill_and_mark(ctx, 0xFF0000FF, 0x1111));

	EXPECT_EQ(in_child([&] {
		          std::uint32_t const own = context_create();
		          return own != 0 && fill_and_mark(own, 0xFF00FF00, 0x2222) &&
		                 fill_and_mark(own, 0xFFFF0000, 0x3333) &&
		                 context_destroy(own) == 0;
	          }),
	          0);

	EXPECT_TRUE(fill_and_mark(ctx, 0xFF0000FF, 0x4444)) << "the parent after the fork";
	std::uint32_t const next = context_create();
	EXPECT_TRUE(fill_and_mark(next, 0xFF00FFFF, 0x5555)) << "a new context of the parent";
	EXPECT_TRUE(session_of(ctx).faults.empty());
}

TEST_F(Exec_fork, an_inherited_context_executes_nothing_in_the_child)
{
	ASSERT_TRUE(fill_and_mark(ctx, 0xFF0000FF, 0x1111));
	Gpu::Sequence_number const submitted = session_of(ctx).submitted;
	std::uint32_t const target = cleared(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 0xBAD).end());

	EXPECT_EQ(in_child([&] {
		          bool const refused =
		                  execute(ctx, {{target, 0x10000}, {code, 0x1000}}) == -1;
		          std::uint32_t const own = context_create();
		          return refused && dword(target, 0) == 0 && own != 0 &&
		                 fill_and_mark(own, 0xFF00FF00, 0x2222);
	          }),
	          0);

	EXPECT_EQ(dword(target, 0), 0u) << "nothing ran for the child in the shared buffer";
	EXPECT_EQ(session_of(ctx).submitted, submitted);
	EXPECT_EQ(session_of(ctx).completed, submitted);
	EXPECT_TRUE(fill_and_mark(ctx, 0xFF0000FF, 0x4444));
}

TEST_F(Exec_fork, a_fork_while_the_engine_is_busy_leaves_both_sides_working)
{
	ASSERT_TRUE(fill_and_mark(ctx, 0xFF0000FF, 0x1111));

	/* batches of a session of the parent's own, queued behind a slowed
	 * engine: one waits out its delay, the other one in the queue */
	auto gpu = std::make_unique<Gpu::Connection>(vfs_gpu_env(), 0x100000, "busy");
	gpu->upgrade({1 << 20}, {16});
	Gpu::Vram_capability const vram = gpu->alloc_vram(1, 4096);
	{
		Orvane::Attached_dataspace ds(
		        vfs_gpu_env().rm(), Orvane::static_cap_cast<Orvane::Dataspace>(vram), true);
		std::uint32_t const end = Batch::MI_BATCH_BUFFER_END;
		std::memcpy(ds.local_addr<std::uint8_t>(), &end, sizeof(end));
	}
	Test_gpu::set_engine_delay(std::chrono::milliseconds(20));
	gpu->execute(1, 0);
	Gpu::Sequence_number const last = gpu->execute(1, 0);
	std::this_thread::sleep_for(std::chrono::milliseconds(5));

	EXPECT_EQ(in_child([&] {
		          std::uint32_t const own = context_create();
		          return own != 0 && fill_and_mark(own, 0xFF00FF00, 0x2222);
	          }),
	          0);

	Test_gpu::wait_idle();
	EXPECT_TRUE(gpu->complete(last)) << "the parent's queued batches completed";
	EXPECT_EQ(Test_gpu::session(*gpu).completed, last);
	Test_gpu::set_engine_delay(std::chrono::microseconds(0));
	EXPECT_TRUE(fill_and_mark(ctx, 0xFF0000FF, 0x4444));
}
