/*
 * The backend lock in arrival order: the ticket gate serves its threads in
 * the order they came, a request that arrives while another thread
 * executes in a loop goes before that thread's next execution, and a fork
 * while other threads run requests leaves the child a backend it can use.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "backend/ticket_gate.h"
#include "child_process.h"
#include "context_fixture.h"
#include "request_loops.h"

using namespace Zil::Test;
namespace Test_gpu = Orvane::Host::Test_gpu;

namespace
{

/* A child of a multi-threaded process that starts a thread (the child's
 * engine) is not supported by ThreadSanitizer, which ends such a child. */
#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool thread_sanitizer = true;
#else
constexpr bool thread_sanitizer = false;
#endif
#else
constexpr bool thread_sanitizer = false;
#endif

void wait_for(std::function<bool()> const &done)
{
	auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!done() && std::chrono::steady_clock::now() < until)
		std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

TEST(Ticket_gate, threads_pass_in_the_order_in_which_they_arrived)
{
	constexpr unsigned count = 40; /* more than the gate's sleeping slots */
	Zil::Ticket_gate gate;
	gate.pass();

	std::vector<unsigned> order;
	std::vector<std::thread> threads;
	for (unsigned i = 0; i < count; i++) {
		threads.emplace_back([&, i] {
			gate.pass();
			order.push_back(i); /* the gate is the only guard */
			gate.leave();
		});
		/* the next one comes once this one waits with its ticket */
		wait_for([&] { return gate.queued() == i + 2; });
		ASSERT_EQ(gate.queued(), i + 2);
	}
	gate.leave();
	for (std::thread &thread : threads)
		thread.join();

	std::vector<unsigned> expected(count);
	for (unsigned i = 0; i < count; i++)
		expected[i] = i;
	EXPECT_EQ(order, expected);
	EXPECT_EQ(gate.queued(), 0u);
}

TEST(Ticket_gate, a_reset_gate_has_no_ticket_drawn_and_lets_the_next_thread_through_at_once)
{
	Zil::Ticket_gate gate;
	gate.pass();
	gate.leave();
	gate.pass(); /* held, as by the prepare handler of a fork */
	gate.reset(); /* as in the child */
	EXPECT_EQ(gate.queued(), 0u);
	gate.pass();
	EXPECT_EQ(gate.queued(), 1u);
	gate.leave();
	EXPECT_EQ(gate.queued(), 0u);
}

class Entry_turns : public Context_in_use
{
};

TEST_F(Entry_turns, a_request_goes_before_the_next_execution_of_a_thread_that_executes_in_a_loop)
{
	std::uint32_t const code = batch_buffer(Batch().end());
	Test_gpu::set_engine_delay(std::chrono::milliseconds(5));
	std::atomic<bool> stop{false};
	std::atomic<unsigned> executed{0};
	std::thread executing([&] {
		while (!stop) {
			if (execute(ctx, {{code, 0x10000}}) == 0)
				executed++;
		}
	});
	wait_for([&] { return executed > 0; });

	unsigned most_passed = 0;
	for (unsigned round = 0; round < 6; round++) {
		unsigned const before = executed;
		zil_i915_gem_create create{4096, 0, 0};
		ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &create), 0);
		/* only the execution in flight when the request came */
		most_passed = std::max(most_passed, executed - before);
		close(create.handle);
	}
	stop = true;
	executing.join();
	EXPECT_LE(most_passed, 1u);
}

TEST_F(Entry_turns, a_fork_while_other_threads_run_requests_leaves_the_child_a_working_backend)
{
	if (thread_sanitizer)
		GTEST_SKIP() << "ThreadSanitizer ends a forked child that starts a thread";
	Request_loops loops;
	ASSERT_TRUE(loops.wait_until_each_ran(2));

	for (unsigned round = 0; round < 8; round++) {
		EXPECT_EQ(in_child(
		                  [&] {
			                  std::uint32_t const own = context_create();
			                  std::uint32_t const code = batch_buffer(Batch().end());
			                  bool const done = own && code &&
			                                    execute(own, {{code, 0x10000}}) == 0 &&
			                                    close(code) == 0 &&
			                                    context_destroy(own) == 0;
			                  return done && !HasFailure();
		                  },
		                  std::chrono::seconds(10)),
		          0)
		        << "round " << round;
	}
	loops.stop();
	EXPECT_EQ(loops.unexpected(), 0u);
}
