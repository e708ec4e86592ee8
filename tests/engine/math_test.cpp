/*
 * MI_MATH: the ALU's loads, constants, arithmetic and logic with their
 * flags, and stores, on the general-purpose registers.
 */
#include "streamer_fixture.h"

namespace Streamer_test
{
namespace
{

// The inverted forms are the plain opcodes plus 0x400: LOAD 0x080 becomes LOADINV 0x480 and STORE
// 0x180 becomes STOREINV 0x580. LOAD0 and LOAD1 are related in the same way.
constexpr std::uint32_t LOAD = 0x080, LOADINV = 0x480, LOAD0 = 0x081, LOAD1 = 0x481,
                        ADD = 0x100, SUB = 0x101, AND = 0x102, OR = 0x103, XOR = 0x104,
                        STORE = 0x180, STOREINV = 0x580;
// These operands stand beside the plain register numbers. Loads name the source operand first and
// the register second; stores name the register first and then what is stored.
constexpr std::uint32_t SRCA = 0x20, SRCB = 0x21, ACCU = 0x31, ZF = 0x32, CF = 0x33;

TEST_F(Streamer, alu_operations_give_their_results_and_flags)
{
	struct Case {
		char const *what;
		std::uint64_t a, b;
		std::uint32_t op;
		std::uint64_t accu;
		bool zf, cf;
	};
	// CF is the carry of an addition and the borrow of a subtraction: 4 - 9 wraps to 2^64 - 5 and
	// sets it, while 6 - 6 sets only ZF. The logic rows expect it clear.
	Case const cases[] = {
	        {"add", 5, 7, ADD, 12, false, false},
	        {"add with carry", ~0ULL, 2, ADD, 1, false, true},
	        {"add to zero", ~0ULL, 1, ADD, 0, true, true},
	        {"sub", 9, 4, SUB, 5, false, false},
	        {"sub with borrow", 4, 9, SUB, std::uint64_t(-5), false, true},
	        {"sub equal", 6, 6, SUB, 0, true, false},
	        {"and", 0xff00ff00ff00ff00, 0x0ff00ff00ff00ff0, AND, 0x0f000f000f000f00, false,
	         false},
	        {"and to zero", 0xf0, 0x0f, AND, 0, true, false},
	        {"or", 0xf0, 0x0f, OR, 0xff, false, false},
	        {"xor", 0xff, 0x0f, XOR, 0xf0, false, false},
	        {"xor to zero", 0x1234, 0x1234, XOR, 0, true, false},
	};
	for (Case const &c : cases) {
		Batch b;
		lri64(b, gpr(0), c.a);
		lri64(b, gpr(1), c.b);
		// The stores of ZF and CF come after the store of ACCU, so a store must leave both the
		// flags and the accumulator as they are.
		math(b, {alu(LOAD, SRCA, 0), alu(LOAD, SRCB, 1), alu(c.op), alu(STORE, 2, ACCU),
		         alu(STORE, 3, ZF), alu(STORE, 4, CF), alu(STOREINV, 5, ACCU)});
		srm64(b, gpr(2), data_va);
		srm64(b, gpr(3), data_va + 8);
		srm64(b, gpr(4), data_va + 16);
		srm64(b, gpr(5), data_va + 24);
		ASSERT_EQ(outcome(b.end()), "") << c.what;
		EXPECT_EQ(qword(0), c.accu) << c.what;
		// A flag is stored as a whole register, all ones when set and zero when clear, not as the
		// number 1.
		EXPECT_EQ(qword(8), c.zf ? ~0ULL : 0) << c.what;
		EXPECT_EQ(qword(16), c.cf ? ~0ULL : 0) << c.what;
		EXPECT_EQ(qword(24), ~c.accu) << c.what;
	}
}

TEST_F(Streamer, alu_loads_inverted_loads_and_constants)
{
	Batch b;
	lri64(b, gpr(0), 0x00000000ffff0000);
	// The inverted load gives 0xffffffff0000ffff, and adding LOAD0's zero passes it through
	// unchanged. LOAD1 loads all ones, not the number 1. SRCA is also stored directly, and the
	// closing 0x000 does nothing.
	math(b, {alu(LOADINV, SRCA, 0), alu(LOAD0, SRCB), alu(ADD), alu(STORE, 1, ACCU),
	         alu(LOAD1, SRCA), alu(LOAD0, SRCB), alu(OR), alu(STORE, 2, ACCU),
	         alu(LOAD, SRCA, 0), alu(STORE, 3, SRCA), alu(0x000)});
	srm64(b, gpr(1), data_va);
	srm64(b, gpr(2), data_va + 8);
	srm64(b, gpr(3), data_va + 16);
	ASSERT_EQ(outcome(b.end()), "");
	EXPECT_EQ(qword(0), 0xffffffff0000ffffu);
	EXPECT_EQ(qword(8), ~0ULL);
	EXPECT_EQ(qword(16), 0x00000000ffff0000u);
}

TEST_F(Streamer, a_math_loop_counts_down_and_ends_on_zero)
{
	/* GPR0 counts from 5 to 0 in a loop that a predicated start repeats;
	 * GPR1 sums 5 + 4 + ... + 1 */
	constexpr std::uint64_t loop_va = batch_va + 0x100;
	// The start values are loaded outside the loop; inside it they would reset the counter on
	// every pass and the loop would not end.
	Batch b;
	lri64(b, gpr(0), 5);
	lri64(b, gpr(2), 1);
	b.jump(loop_va);
	batch.put(0, b);
	Batch loop;
	// The sum is taken before the decrement, so GPR1 goes 5, 9, 12, 14, 15 while GPR0 goes 4, 3,
	// 2, 1, 0. GPR1 is never set up: it counts on a new context's registers being zero.
	math(loop, {alu(LOAD, SRCA, 1), alu(LOAD, SRCB, 0), alu(ADD), alu(STORE, 1, ACCU),
	            alu(LOAD, SRCA, 0), alu(LOAD, SRCB, 2), alu(SUB), alu(STORE, 0, ACCU)});
	/* predicate = (GPR0 != 0): SRC0 = GPR0, SRC1 = 0, LOADINV of SRCS_EQUAL */
	lrr(loop, gpr(0), PREDICATE_SRC0);
	// A register move carries one dword, so the 64-bit comparison needs the high half moved as
	// well.
	lrr(loop, gpr(0, true), PREDICATE_SRC0 + 4);
	lri64(loop, PREDICATE_SRC1, 0);
	loop.put({0x06000000 | 3u << 6 | 2u});
	// While GPR0 is not zero this goes back to the start of the loop. At zero the predicate is
	// clear and execution falls through to the store and the end.
	loop.put({0x18800101 | 1u << 15, low(loop_va), high(loop_va)});
	srm64(loop, gpr(1), data_va);
	loop.end();
	batch.put(0x100, loop);
	run(*gpu, 1, 0);
	EXPECT_EQ(seen().faults.size(), 0u);
	EXPECT_EQ(qword(0), 15u);
}

TEST_F(Streamer, bad_alu_instructions_fault_before_any_store)
{
	struct Case {
		char const *what;
		std::uint32_t instruction;
		std::string fault;
	};
	// An instruction has its opcode from bit 20, the first operand from bit 10 and the second from
	// bit 0. alu(STORE, ACCU, 0) is 0x180 << 20 | 0x31 << 10, or 0x1800c400.
	Case const cases[] = {
	        {"shift left (not on this engine)", alu(0x105),
	         "MI_MATH at 0x10000+0x14: bad ALU instruction 0x10500000 at dword 3"},
	        {"load into a register", alu(LOAD, 4, 0),
	         "MI_MATH at 0x10000+0x14: bad ALU instruction 0x8001000 at dword 3"},
	        {"store into the accumulator", alu(STORE, ACCU, 0),
	         "MI_MATH at 0x10000+0x14: bad ALU instruction 0x1800c400 at dword 3"},
	        {"load from an unknown operand", alu(LOAD, SRCA, 0x10),
	         "MI_MATH at 0x10000+0x14: bad ALU instruction 0x8008010 at dword 3"},
	};
	for (Case const &c : cases) {
		Batch b;
		lri64(b, gpr(6), 1);
		// The two good instructions would set GPR6 to 0, and it must still be 1 after the fault:
		// the whole list is checked before the first instruction runs. The bad one is dword 3
		// because the header counts as dword 0, and the command is at 0x14 behind a five-dword
		// register load.
		math(b, {alu(LOAD0, SRCA), alu(STORE, 6, SRCA), c.instruction});
		EXPECT_EQ(outcome(b.end()), c.fault) << c.what;
		EXPECT_EQ(reg64(gpr(6)), 1u) << c.what;
	}
}

} // namespace
} // namespace Streamer_test
