/*
 * A context's registers: loads and stores of every kind, kept from one
 * batch of the context to the next, fresh for a new context, and the
 * TIMESTAMP counter.
 */
#include "streamer_fixture.h"

#include <ctime>
#include <thread>

namespace Streamer_test
{
namespace
{

TEST_F(Streamer, register_loads_and_stores_move_dwords)
{
	put_qword(0x100, 0xfeedface);
	Batch b;
	lri(b, gpr(0), 0x11111111);                /* immediate */
	// One command loads two registers, here the low and the high half of GPR1, which read back
	// together as 0x3300000022.
	b.put({0x11000003, gpr(1), 0x22, gpr(1, true), 0x33}); /* two pairs */
	lrm(b, gpr(2), data_va + 0x100);           /* from memory */
	// The source comes first. The value goes into the high half of GPR3, so the whole register
	// reads 0x1111111100000000 with a low half that was never written.
	lrr(b, gpr(0), gpr(3, true));              /* register to register */
	// An offset that belongs to no register used elsewhere here still keeps its value, both for a
	// move to GPR4 and for a store to memory.
	lri(b, 0x7000, 0xabc);                     /* outside the engine's window */
	lrr(b, 0x7000, gpr(4));
	srm64(b, gpr(0), data_va);
	srm64(b, gpr(1), data_va + 8);
	srm64(b, gpr(2), data_va + 16);
	srm64(b, gpr(3), data_va + 24);
	srm64(b, gpr(4), data_va + 32);
	srm(b, 0x7000, data_va + 40);
	EXPECT_EQ(outcome(b.end()), "");
	EXPECT_EQ(qword(0), 0x11111111u);
	EXPECT_EQ(qword(8), 0x3300000022u);
	EXPECT_EQ(qword(16), 0xfeedfaceu);
	EXPECT_EQ(qword(24), 0x1111111100000000u);
	EXPECT_EQ(qword(32), 0xabcu);
	EXPECT_EQ(data.dword(40), 0xabcu);
}

TEST_F(Streamer, register_offsets_may_be_relative_to_the_engine)
{
	Batch b;
	b.put({0x11000001 | 1u << 19, 0x600, 5});  /* LRI: 0x2000 + 0x600 = GPR0 */
	// Bits 18 and 19 make both offsets relative, one for each register. 0x600 and 0x608 become
	// 0x2600 and 0x2608, so GPR0 is copied to GPR1 and the store below finds the 5 there.
	b.put({0x15000001 | 1u << 18 | 1u << 19, 0x600, 0x608}); /* LRR, both relative */
	b.put({0x12000002 | 1u << 19, 0x608, low(data_va), 0}); /* SRM of GPR1 */
	EXPECT_EQ(outcome(b.end()), "");
	EXPECT_EQ(data.dword(0), 5u);
	EXPECT_EQ(reg64(gpr(0)), 5u);
}

TEST_F(Streamer, byte_write_disables_keep_their_bytes)
{
	Batch b;
	lri(b, gpr(0), 0x11223344);
	// Each set bit keeps one byte. With 0x5, bytes 0 and 2 stay 0x44 and 0x22 and the others
	// become 0xcc and 0xaa, giving 0xaa22cc44.
	b.put({0x11000001 | 0x5u << 8, gpr(0), 0xaabbccdd}); /* bytes 0 and 2 kept */
	EXPECT_EQ(outcome(b.end()), "");
	EXPECT_EQ(reg64(gpr(0)), 0xaa22cc44u);
}

TEST_F(Streamer, registers_last_from_batch_to_batch_of_a_context)
{
	Batch first;
	lri64(first, gpr(7), 0x0123456789abcdef);
	lri(first, 0x5000, 0x77);
	EXPECT_EQ(outcome(first.end()), "");
	EXPECT_EQ(reg64(gpr(7)), 0x0123456789abcdefu);
	Batch other;
	// This batch never writes 0x5000, so the 0x77 can only have been kept from the batch before.
	srm(other, 0x5000, data_va + 0x40);
	EXPECT_EQ(outcome(other.end()), "");
	EXPECT_EQ(data.dword(0x40), 0x77u);
}

TEST_F(Streamer, a_new_context_starts_with_all_registers_zero)
{
	// The first context's registers are set to something other than zero, so state shared between
	// the contexts would show up in the second one.
	Batch b;
	lri64(b, gpr(3), ~0ULL);
	lri(b, PREDICATE_RESULT, 1);
	EXPECT_EQ(outcome(b.end()), "");

	auto other = roomy_connection(env);
	Cpu_vram other_batch(env, *other, 1, 0x1000);
	Cpu_vram other_data(env, *other, 2, 0x1000);
	// The second context maps its own buffers at the same addresses, so one address reaches
	// different memory depending on the context that runs.
	other->map_gpu(1, 0x1000, 0, batch_va);
	other->map_gpu(2, 0x1000, 0, data_va);
	// The ones make sure that the zeros checked below were really stored and were not there from
	// the start.
	std::memset(other_data.bytes(), 0xff, 16);
	Batch s;
	srm64(s, gpr(3), data_va);
	srm(s, PREDICATE_RESULT, data_va + 8);
	srm(s, 0x5000, data_va + 12);
	run(*other, other_batch, s.end());
	EXPECT_EQ(Test_gpu::session(*other).faults.size(), 0u);
	for (std::size_t at : {0, 4, 8, 12})
		EXPECT_EQ(other_data.dword(at), 0u) << at;
	EXPECT_EQ(reg64(gpr(3)), ~0ULL) << "the first context keeps its own";
}

TEST_F(Streamer, faults_of_register_commands)
{
	struct Case {
		char const *what;
		Batch batch;
		std::string fault;
	};
	// A register load is a header and whole pairs, so its total is odd and 4 dwords are refused.
	// In the unmapped store the 0x10 is the high dword of the address, which gives 0x1000000000.
	Case const cases[] = {
	        {"LRI with a half pair", Batch().put({0x11000002, gpr(0), 1, gpr(1)}).end(),
	         "MI_LOAD_REGISTER_IMM at 0x10000+0x0: bad length 4"},
	        {"LRM of length 3", Batch().put({0x14800003, gpr(0), low(data_va), 0, 0}).end(),
	         "MI_LOAD_REGISTER_MEM at 0x10000+0x0: bad length 5"},
	        {"LRM unmapped", Batch().put({0x14800002, gpr(0), 0x9000000, 0}).end(),
	         "MI_LOAD_REGISTER_MEM at 0x10000+0x0: unmapped address 0x9000000"},
	        {"SRM misaligned", Batch().put({0x12000002, gpr(0), low(data_va) + 2, 0}).end(),
	         "MI_STORE_REGISTER_MEM at 0x10000+0x0: misaligned address 0x100002"},
	        {"SRM unmapped", Batch().put({0x12000002, gpr(0), 0, 0x10}).end(),
	         "MI_STORE_REGISTER_MEM at 0x10000+0x0: unmapped address 0x1000000000"},
	        {"LRR of length 2", Batch().put({0x15000002, gpr(0), gpr(1), 0}).end(),
	         "MI_LOAD_REGISTER_REG at 0x10000+0x0: bad length 4"},
	};
	for (Case const &c : cases) {
		EXPECT_EQ(outcome(c.batch), c.fault) << c.what;
		EXPECT_EQ(data.dword(0), 0u) << c.what;
	}
}

std::uint64_t monotonic_ns()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	// Both parts are widened before the arithmetic, so the seconds are scaled in 64 bits.
	return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
}

TEST_F(Streamer, timestamp_runs_at_the_reported_frequency)
{
	double const frequency = Test_gpu::profile().clock_frequency;
	// The bounds below are worked out from this frequency, so a different value ends the test
	// here.
	ASSERT_EQ(frequency, 19200000.0);
	Batch b;
	srm64(b, TIMESTAMP, data_va);
	b.end();

	// The host's clock is read on both sides of each run, since the moment of the store inside the
	// run is not known.
	std::uint64_t const before0 = monotonic_ns();
	run(*gpu, batch, b);
	std::uint64_t const after0 = monotonic_ns();
	std::uint64_t const first = qword(0);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	std::uint64_t const before1 = monotonic_ns();
	run(*gpu, batch, b);
	std::uint64_t const after1 = monotonic_ns();
	std::uint64_t const second = qword(0);

	EXPECT_LT(second, 1ULL << 36) << "36 valid bits";
	double const ticks = double(second - first);
	// The stores are at least as far apart as from the end of the first run to the start of the
	// second, and at most from the start of the first to the end of the second.
	double const shortest = double(before1 - after0) * frequency / 1e9;
	double const longest = double(after1 - before0) * frequency / 1e9;
	/* the ticks between the two stores, against the host's time between
	 * the batches (at least the sleep), within 1% */
	EXPECT_GE(ticks, shortest * 0.99);
	EXPECT_LE(ticks, longest * 1.01);
	// The sleep alone is worth 0.3 * 19200000 = 5760000 ticks; with the 1% allowance at least
	// 5702400 must have passed.
	EXPECT_GE(ticks, 0.3 * frequency * 0.99);
}

TEST_F(Streamer, timestamp_cannot_be_written)
{
	Batch b;
	lri(b, TIMESTAMP, 0);
	// If this write took effect the value would exceed 36 bits. Both writes are ignored without a
	// fault, and the store still reads the running counter.
	lri(b, TIMESTAMP + 4, 0xffffffff);
	srm64(b, TIMESTAMP, data_va);
	EXPECT_EQ(outcome(b.end()), "");
	EXPECT_LT(qword(0), 1ULL << 36);
	EXPECT_NE(qword(0), 0u);
}

} // namespace
} // namespace Streamer_test
