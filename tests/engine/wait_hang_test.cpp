/*
 * Semaphore waits, released by memory a CPU thread writes or by a
 * register; hangs by time and by budget, counted per context; the engine
 * serving the next batch at once; unsimulated commands faulted or skipped;
 * a fence written after a blit seen only with the blit's pixels.
 */
#include "streamer_fixture.h"

#include <atomic>
#include <thread>

#include "host/testing/test_log.h"

namespace Streamer_test
{
namespace
{

// The tests assemble batches with the fixture's writers and judge them by what reached data
// memory, the session's fault list and its hang and fault counters. Most run a batch to its end
// and then look; those that need the engine to be waiting meanwhile put the batch in place,
// execute it, touch the same memory from the CPU and call wait_idle before reading results. The
// hang limit decides how a wait ends, so it is set before the batch starts: short where a hang is
// wanted, long where a release is.
constexpr std::uint32_t POLL = 1u << 15, REGISTER_POLL = 1u << 16;

// The compare operation sits from bit 12 up, so op 4 with POLL gives 0x0E00C002. With
// REGISTER_POLL in bits, at is a register offset instead of a memory address. The command takes 16
// bytes.
Batch &wait(Batch &b, unsigned op, std::uint32_t value, std::uint64_t at, std::uint32_t bits = 0)
{
	return b.put({0x0E000002 | POLL | op << 12 | bits, value, low(at), high(at)});
}

// The release order makes the CPU's earlier accesses complete before the engine can see the value;
// at must be aligned to four bytes.
void cpu_store(std::uint8_t *at, std::uint32_t value)
{
	__atomic_store_n(reinterpret_cast<std::uint32_t *>(at), value, __ATOMIC_RELEASE);
}

// The acquire order keeps later loads behind this one, which the fence test needs when it reads
// pixels after the fence.
std::uint32_t cpu_load(std::uint8_t const *at)
{
	return __atomic_load_n(reinterpret_cast<std::uint32_t const *>(at), __ATOMIC_ACQUIRE);
}

TEST_F(Streamer, semaphore_compare_operations_pass_when_they_hold)
{
	struct Case {
		unsigned op;
		std::uint32_t memory, data;
	};
	/* each holds at once: > >= < <= == != */
	Case const cases[] = {{0, 5, 4}, {1, 4, 4}, {2, 3, 4}, {3, 4, 4}, {4, 4, 4}, {5, 5, 4}};
	// A compare that wrongly fails then ends as a hang, whose message outcome() returns, and not
	// as a stuck test.
	Test_gpu::set_hang_limit(std::chrono::milliseconds(2000));
	for (Case const &c : cases) {
		// Memory is the left operand: op 0 with 5 and 4 passes because 5 > 4, and swapped operands
		// would hang.
		put_qword(0x10, c.memory);
		Batch b;
		wait(b, c.op, c.data, data_va + 0x10);
		// The marker differs for each case and is never 0, so a value left by the case before
		// cannot pass.
		b.store(data_va, c.op + 1).end();
		EXPECT_EQ(outcome(b), "") << c.op;
		EXPECT_EQ(data.dword(0), c.op + 1) << c.op;
	}
	Batch bad;
	EXPECT_EQ(outcome(wait(bad, 6, 0, data_va).end()),
	          "MI_SEMAPHORE_WAIT at 0x10000+0x0: bad compare operation 6");
}

TEST_F(Streamer, semaphore_released_by_a_cpu_thread)
{
	Test_gpu::set_hang_limit(std::chrono::milliseconds(5000));
	Batch b;
	b.store(data_va + 4, 1);
	wait(b, 4, 0x600d, data_va); /* memory == 0x600d */
	b.store(data_va + 8, 2).end();
	// outcome() would return only after the batch ended, so the batch is started by hand.
	batch.put(0, b);
	Gpu::Sequence_number const seqno = gpu->execute(1, 0);
	/* the engine waits: the store before ran, the one after has not */
	while (cpu_load(data.bytes() + 4) != 1)
		std::this_thread::yield();
	// Gives an engine that ignores the semaphore time to reach the second store and be caught.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(gpu->complete(seqno));
	EXPECT_EQ(cpu_load(data.bytes() + 8), 0u);

	std::thread releaser([&] { cpu_store(data.bytes(), 0x600d); });
	releaser.join();
	Test_gpu::wait_idle();
	EXPECT_TRUE(gpu->complete(seqno));
	EXPECT_EQ(data.dword(8), 2u);
	EXPECT_EQ(seen().faults.size(), 0u);
}

TEST_F(Streamer, semaphore_waiting_engine_does_not_burn_a_core)
{
	// Seconds of CPU time used by the engine, not elapsed time; 0 if no clock is available.
	auto const clock = [] {
		auto const c = Test_gpu::engine_cpu_clock();
		timespec t{};
		if (c)
			clock_gettime(*c, &t);
		return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
	};
	Test_gpu::set_hang_limit(std::chrono::milliseconds(400));
	run(*gpu, batch, Batch().end()); /* the engine thread exists */
	double const before = clock();
	Batch b;
	wait(b, 4, 1, data_va).end();
	run(*gpu, batch, b);
	double const used = clock() - before;
	EXPECT_EQ(seen().hang_count, 1u);
	// A spinning engine would use about 0.4 s here, a sleeping one close to none.
	EXPECT_LT(used, 0.2) << "of a 0.4 s wait";
}

TEST_F(Streamer, register_poll_waits_on_a_register)
{
	Batch b;
	lri(b, gpr(0), 3);
	// The register already holds 3, so the wait passes only if the address is read as a register
	// offset.
	wait(b, 4, 3, gpr(0), REGISTER_POLL);
	/* the timestamp moves on: a wait for it to pass a later value ends */
	srm(b, TIMESTAMP, data_va + 0x10);
	b.store(data_va, 1).end();
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(data.dword(0), 1u);
}

TEST_F(Streamer, wait_never_released_ends_as_a_hang_and_the_next_batch_runs)
{
	Test_gpu::set_hang_limit(std::chrono::milliseconds(50));
	// Drops earlier lines, so that the count of one below belongs to this batch.
	log.take();
	Batch b;
	// Moves the wait to offset 4, which the message must then name.
	b.noop();
	wait(b, 4, 1, data_va);
	b.store(data_va + 4, 1).end();
	auto const start = std::chrono::steady_clock::now();
	Gpu::Sequence_number const seqno = run(*gpu, batch, b);
	auto const took = std::chrono::steady_clock::now() - start;
	EXPECT_GE(took, std::chrono::milliseconds(50));
	EXPECT_LT(took, std::chrono::milliseconds(2000));
	EXPECT_EQ(data.dword(4), 0u);
	Test_gpu::Session const s = seen();
	EXPECT_EQ(s.hang_count, 1u);
	// A hang is listed among the faults but raises only hang_count.
	EXPECT_EQ(s.fault_count, 0u);
	ASSERT_EQ(s.faults.size(), 1u);
	EXPECT_TRUE(s.faults[0].hang);
	std::string const message = "MI_SEMAPHORE_WAIT at 0x10000+0x4: ran longer than 50 ms";
	EXPECT_EQ(s.faults[0].message, message);
	auto const lines = log.take();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].text, "GPU hang in batch " + std::to_string(seqno) + " of session " +
	                                 std::to_string(s.id) + ": " + message);

	/* served at once, and the context goes on */
	EXPECT_EQ(outcome(Batch().store(data_va + 8, 8).end()), "");
	EXPECT_EQ(data.dword(8), 8u);
	EXPECT_EQ(seen().hang_count, 1u);
}

TEST_F(Streamer, wait_released_after_the_limit_is_a_hang)
{
	Test_gpu::set_hang_limit(std::chrono::milliseconds(30));
	Batch b;
	wait(b, 4, 1, data_va).store(data_va + 4, 1).end();
	batch.put(0, b);
	Gpu::Sequence_number const seqno = gpu->execute(1, 0);
	// Five times the limit, so the wait has been given up before the value arrives.
	std::this_thread::sleep_for(std::chrono::milliseconds(150));
	cpu_store(data.bytes(), 1);
	Test_gpu::wait_idle();
	// A hung batch still completes its sequence number, so whoever waits for it is not stuck.
	EXPECT_TRUE(gpu->complete(seqno));
	EXPECT_EQ(data.dword(4), 0u);
	EXPECT_EQ(seen().hang_count, 1u);
}

TEST_F(Streamer, hangs_and_faults_are_counted_per_context)
{
	Test_gpu::set_hang_limit(std::chrono::milliseconds(20));
	auto other = roomy_connection(env);
	Cpu_vram other_batch(env, *other, 1, 0x1000);
	// The same address as in the first connection, which does not clash because each has its own
	// mappings.
	other->map_gpu(1, 0x1000, 0, batch_va);

	Batch hang;
	wait(hang, 4, 1, data_va).end();
	outcome(hang);
	outcome(Batch().put({0x08000000}));
	outcome(hang);
	run(*other, other_batch, Batch().put({0x08000000}));

	EXPECT_EQ(seen().hang_count, 2u);
	EXPECT_EQ(seen().fault_count, 1u);
	EXPECT_EQ(Test_gpu::session(*other).hang_count, 0u);
	EXPECT_EQ(Test_gpu::session(*other).fault_count, 1u);
}

TEST_F(Streamer, unsimulated_commands_fault_by_name_or_are_skipped)
{
	Batch b;
	b.store(data_va, 1);
	b.put({0x78100007, 0, 0, 0, 0, 0, 0, 0, 0}); /* 3DSTATE_VS */
	b.put({0x69040000});                         /* PIPELINE_SELECT */
	b.put({0x78100007, 0, 0, 0, 0, 0, 0, 0, 0});
	b.put({0x70000007, 0, 0, 0, 0, 0, 0, 0, 0}); /* MEDIA_VFE_STATE */
	b.store(data_va + 4, 2).end();

	log.take();
	// The store before it takes four dwords, hence offset 0x10.
	EXPECT_EQ(outcome(b), "3DSTATE_VS not simulated at 0x10000+0x10");
	EXPECT_EQ(data.dword(4), 0u);

	Test_gpu::set_skip_unsimulated(true);
	log.take();
	// The same batch now reaches its last store; the skipped commands are gathered in one log line
	// with a count for each name.
	Gpu::Sequence_number const seqno = run(*gpu, batch, b);
	EXPECT_EQ(data.dword(4), 2u);
	EXPECT_EQ(seen().fault_count, 1u) << "only the first";
	auto const lines = log.take();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].text, "GPU batch " + std::to_string(seqno) + " of session " +
	                                 std::to_string(seen().id) +
	                                 " skipped unsimulated commands: PIPELINE_SELECT (1), "
	                                 "MEDIA_VFE_STATE (1), 3DSTATE_VS (2)");

	/* a dword that is no command still faults */
	EXPECT_EQ(outcome(Batch().put({0x20000000}).end()), "unknown command 0x20000000 at 0x10000+0x0");
}

TEST_F(Streamer, fence_after_a_blit_is_seen_only_with_the_blit_s_pixels)
{
	/* the batch fills 16 KiB, writes a fence with PIPE_CONTROL and then
	 * waits; a CPU thread that sees the fence must see every pixel */
	using namespace Gpu::Commands;
	constexpr std::uint32_t colour = 0xc0101e55;
	Test_gpu::set_hang_limit(std::chrono::milliseconds(5000));
	Batch b;
	// 64 rows at a pitch of 256 bytes make 0x4000 bytes without gaps, the range 0x1000 to 0x5000
	// that the thread checks.
	b.fill(data_va + 0x1000, 256, DEPTH_32, {0, 0, 64, 64}, colour);
	pipe_control(b, 1u << 14 | 1u << 20 | 1u << 12, data_va + 0x10, 1);
	// Holds the batch open while the pixels are checked, so its completion cannot be what made
	// them visible. If a pixel is wrong the thread returns without releasing it, and the hang
	// shows up as a fault too.
	wait(b, 4, 1, data_va + 0x20).end();
	batch.put(0, b);
	Gpu::Sequence_number const seqno = gpu->execute(1, 0);
	std::thread cpu([&] {
		while (cpu_load(data.bytes() + 0x10) != 1)
			std::this_thread::yield();
		for (std::size_t at = 0x1000; at < 0x5000; at += 4)
			ASSERT_EQ(cpu_load(data.bytes() + at), colour) << at;
		cpu_store(data.bytes() + 0x20, 1);
	});
	cpu.join();
	Test_gpu::wait_idle();
	EXPECT_TRUE(gpu->complete(seqno));
	EXPECT_EQ(seen().faults.size(), 0u);
}

} // namespace
} // namespace Streamer_test
