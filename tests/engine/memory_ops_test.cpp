/*
 * Memory commands: MI_STORE_DATA_IMM in its forms, MI_COPY_MEM_MEM,
 * MI_ATOMIC, the post-sync writes of PIPE_CONTROL and MI_FLUSH_DW, and the
 * user interrupts they and MI_USER_INTERRUPT raise.
 */
#include "streamer_fixture.h"

namespace Streamer_test
{
namespace
{

// The qword bit does not change the length. The number of values follows from the length field,
// which is the total minus 2, so 2 means four dwords, one of them data.
constexpr std::uint32_t SDI = 0x10000000, STORE_QWORD = 1u << 21;

TEST_F(Streamer, store_data_imm_stores_dwords_and_qwords)
{
	Batch b;
	b.put({SDI | 2, low(data_va), 0, 0xd1});                                /* dword */
	// The low dword comes first: 0x10 and 0x20 are stored as 0x2000000010.
	b.put({SDI | STORE_QWORD | 3, low(data_va + 8), 0, 0x10, 0x20});         /* qword */
	b.put({SDI | 5, low(data_va + 0x20), 0, 1, 2, 3, 4});                   /* 4 dwords */
	// This has the same length as the command above, but with the qword bit its four data dwords
	// are two qwords.
	b.put({SDI | STORE_QWORD | 5, low(data_va + 0x40), 0, 5, 6, 7, 8});      /* 2 qwords */
	EXPECT_EQ(outcome(b.end()), "");
	EXPECT_EQ(data.dword(0), 0xd1u);
	EXPECT_EQ(qword(8), 0x2000000010u);
	for (unsigned i = 0; i < 4; i++)
		EXPECT_EQ(data.dword(0x20 + 4 * i), i + 1);
	EXPECT_EQ(qword(0x40), 0x600000005u);
	EXPECT_EQ(qword(0x48), 0x800000007u);
}

TEST_F(Streamer, copy_mem_mem_copies_a_dword)
{
	// The source is wider than a dword, so its 0x12 in the high dword must not appear at the
	// destination. The command takes the destination address first and then the source.
	put_qword(0x80, 0x1234567890);
	EXPECT_EQ(outcome(Batch().put({0x17000003, low(data_va + 0x10), 0, low(data_va + 0x80), 0})
	                          .end()),
	          "");
	EXPECT_EQ(qword(0x10), 0x34567890u);
}

TEST_F(Streamer, faults_of_memory_commands)
{
	struct Case {
		char const *what;
		Batch batch;
		std::string fault;
	};
	// Each batch must stop with exactly this message. The store that leaves its mapping has room
	// for two of its three dwords, and the fault names the first address outside, 0x110000. Where
	// a noop comes first the fault is reported at +0x4, which shows that the offset is that of the
	// command and not of the batch.
	Case const cases[] = {
	        {"qword store of one dword",
	         Batch().put({SDI | STORE_QWORD | 2, low(data_va), 0, 1}).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: bad length 4"},
	        {"qword store misaligned",
	         Batch().put({SDI | STORE_QWORD | 3, low(data_va + 4), 0, 1, 2}).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: misaligned address 0x100004"},
	        {"store leaving its mapping",
	         Batch().put({SDI | 4, low(data_va + data_size - 8), 0, 1, 2, 3}).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: unmapped address 0x110000"},
	        {"copy from unmapped",
	         Batch().put({0x17000003, low(data_va), 0, 0x8000000, 0}).end(),
	         "MI_COPY_MEM_MEM at 0x10000+0x0: unmapped address 0x8000000"},
	        {"atomic of the wrong size",
	         Batch().put({0x17800001 | 0x07u << 8 | 1u << 19, low(data_va), 0}).end(),
	         "MI_ATOMIC at 0x10000+0x0: bad atomic operation 0x7 of data size 1"},
	        {"atomic of an unknown operation",
	         Batch().put({0x17800001 | 0x10u << 8, low(data_va), 0}).end(),
	         "MI_ATOMIC at 0x10000+0x0: bad atomic operation 0x10 of data size 0"},
	        {"inline atomic of 3 dwords",
	         Batch().put({0x17800001 | 0x07u << 8 | 1u << 18, low(data_va), 0}).end(),
	         "MI_ATOMIC at 0x10000+0x0: bad length 3"},
	        {"qword atomic misaligned",
	         Batch().put({0x17800001 | 0x27u << 8 | 1u << 19, low(data_va + 4), 0}).end(),
	         "MI_ATOMIC at 0x10000+0x0: misaligned address 0x100004"},
	        {"pipe control of 5 dwords", Batch().put({0x7A000003, 0, 0, 0, 0}).end(),
	         "PIPE_CONTROL at 0x10000+0x0: bad length 5"},
	        {"pipe control write unmapped",
	         pipe_control(Batch().noop(), 1u << 14, 0x9000000, 1).end(),
	         "PIPE_CONTROL at 0x10000+0x4: unmapped address 0x9000000"},
	        {"pipe control write misaligned",
	         pipe_control(Batch().noop(), 1u << 14, data_va + 4, 1).end(),
	         "PIPE_CONTROL at 0x10000+0x4: misaligned address 0x100004"},
	        {"pipe control to the status page",
	         pipe_control(Batch().noop(), 1u << 14 | 1u << 21, 0x40, 1).end(),
	         "PIPE_CONTROL at 0x10000+0x4: no hardware status page for a store data index"},
	        {"flush of post-sync 2", Batch().put({0x13000002 | 2u << 14, low(data_va), 0, 1}).end(),
	         "MI_FLUSH_DW at 0x10000+0x0: bad post-sync operation 2"},
	        {"flush write unmapped",
	         Batch().put({0x13000002 | 1u << 14, 0x8000000, 0, 1}).end(),
	         "MI_FLUSH_DW at 0x10000+0x0: unmapped address 0x8000000"},
	};
	for (Case const &c : cases) {
		std::memset(data.bytes(), 0, data_size);
		EXPECT_EQ(outcome(c.batch), c.fault) << c.what;
		// The whole buffer is scanned, because a command that faults may not leave part of its
		// work behind: even the two dwords that would have fitted must stay zero.
		for (std::size_t i = 0; i < data_size; i += 4)
			ASSERT_EQ(data.dword(i), 0u) << c.what << " wrote at " << i;
	}
}

// The opcode is the full 8-bit one, with the operand size in its upper bits, and after is what
// memory must hold once the operation is done.
struct Atomic_case {
	char const *what;
	std::uint32_t opcode;
	std::uint64_t memory, op1, op2, after;
};

// Signed this is almost the smallest number, unsigned it is above 2^63, so IMAX8B and UMAX8B
// against 1 must choose differently. A bit is set in each half, so dropping either dword would
// show.
constexpr std::uint64_t big = 0x8000000000000001;

// RSUB subtracts memory from the operand, 44 - 2 = 42. CMP_WR compares memory with op1 and writes
// op2 only if they are equal. DEC of 0 wraps within its dword, while ADD8B must carry into bit 32.
Atomic_case const atomic_cases[] = {
        {"AND", 0x01, 0xff0f, 0x0ff0, 0, 0x0f00},
        {"OR", 0x02, 0xf000, 0x000f, 0, 0xf00f},
        {"XOR", 0x03, 0xff, 0x0f, 0, 0xf0},
        {"MOVE", 0x04, 1, 77, 0, 77},
        {"INC", 0x05, 41, 0, 0, 42},
        {"DEC", 0x06, 0, 0, 0, 0xffffffff},
        {"ADD", 0x07, 40, 2, 0, 42},
        {"SUB", 0x08, 44, 2, 0, 42},
        {"RSUB", 0x09, 2, 44, 0, 42},
        {"IMAX", 0x0A, 0xffffffff /* -1 */, 3, 0, 3},
        {"IMIN", 0x0B, 0xffffffff, 3, 0, 0xffffffff},
        {"UMAX", 0x0C, 0xffffffff, 3, 0, 0xffffffff},
        {"UMIN", 0x0D, 0xffffffff, 3, 0, 3},
        {"CMP_WR equal", 0x0E, 5, 5, 9, 9},
        {"CMP_WR unequal", 0x0E, 5, 6, 9, 5},
        {"PREDEC", 0x0F, 10, 0, 0, 9},
        {"ADD8B", 0x27, 0xffffffff, 1, 0, 0x100000000},
        {"IMAX8B", 0x2A, big, 1, 0, 1},
        {"UMAX8B", 0x2C, big, 1, 0, big},
        {"DEC8B", 0x26, 0, 0, 0, ~0ULL},
        {"CMP_WR8B", 0x2E, big, big, 3, 3},
};

/* An MI_ATOMIC on the qword at data_va with inline operands. */
Batch &atomic_inline(Batch &b, std::uint32_t opcode, std::uint64_t op1, std::uint64_t op2,
                     bool returns)
{
	// The size is encoded twice and both must agree: 0x07 >> 5 is 0 for a dword, 0x27 >> 5 is 1
	// for a qword. The header's size field is derived here so that the rows cannot contradict
	// themselves.
	std::uint32_t const size = opcode >> 5;
	// The inline operands are interleaved by dword, the low halves of op1 and op2 first and then
	// their high halves. The length is that of the largest form, eleven dwords, whatever the size;
	// the rest is zero.
	return b.put({0x17800009 | opcode << 8 | size << 19 | 1u << 18 | (returns ? 1u << 16 : 0),
	              low(data_va), 0, low(op1), low(op2), high(op1), high(op2), 0, 0, 0, 0});
}

TEST_F(Streamer, atomics_with_inline_operands_return_the_old_value)
{
	for (Atomic_case const &c : atomic_cases) {
		put_qword(0, c.memory);
		Batch b;
		// The high half is filled beforehand, so it shows that a dword atomic returns into the low
		// half only while a qword atomic replaces the whole register.
		lri64(b, gpr(4), 0xaaaaaaaa00000000);
		atomic_inline(b, c.opcode, c.op1, c.op2, true);
		srm64(b, gpr(4), data_va + 0x10);
		ASSERT_EQ(outcome(b.end()), "") << c.what;
		bool const qword_sized = c.opcode >> 5;
		std::uint64_t const mask = qword_sized ? ~0ULL : 0xffffffff;
		EXPECT_EQ(qword(0) & mask, c.after & mask) << c.what;
		if (!qword_sized) {
			// A dword operation may not touch its neighbour: DEC of 0 must not borrow from the
			// high dword.
			EXPECT_EQ(data.dword(4), high(c.memory)) << c.what << ": the high dword stays";
		}
		// Opcodes ending in 0x0F, the pre-decrement, are the exception and return the new value:
		// 10 in memory gives back 9. The others return what was there before.
		std::uint64_t const returned = c.opcode % 0x20 == 0x0F ? c.after : c.memory;
		EXPECT_EQ(qword(0x10), qword_sized ? returned
		                                   : 0xaaaaaaaa00000000 | (returned & mask))
		        << c.what;
	}
}

TEST_F(Streamer, atomics_take_register_operands)
{
	put_qword(0, 5);
	Batch b;
	lri64(b, gpr(0), 5);   /* op1 */
	lri64(b, gpr(2), 123); /* op2 */
	// Without bit 18 the command is three dwords long and takes op1 from GPR0 and op2 from GPR2.
	// Memory equals op1, so 123 is written and the old 5 comes back in GPR4.
	b.put({0x17800001 | 0x2Eu << 8 | 1u << 19 | 1u << 16, low(data_va), 0});
	srm64(b, gpr(4), data_va + 0x10);
	ASSERT_EQ(outcome(b.end()), "");
	EXPECT_EQ(qword(0), 123u);
	EXPECT_EQ(qword(0x10), 5u);
}

TEST_F(Streamer, sixteen_byte_compare_and_write)
{
	put_qword(0, 1);
	put_qword(8, 2);
	Batch b;
	// Opcode 0x4E has size 2, sixteen bytes. Memory {1, 2} matches op1, whose second qword stands
	// behind the first qwords of both operands, so {7, 8} is written. The old value returns in two
	// registers, GPR4 and GPR5.
	b.put({0x17800009 | 0x4Eu << 8 | 2u << 19 | 1u << 18 | 1u << 16, low(data_va), 0, 1, 7, 0,
	       0, 2, 8, 0, 0});
	srm64(b, gpr(4), data_va + 0x20);
	srm64(b, gpr(5), data_va + 0x28);
	ASSERT_EQ(outcome(b.end()), "");
	EXPECT_EQ(qword(0), 7u);
	EXPECT_EQ(qword(8), 8u);
	EXPECT_EQ(qword(0x20), 1u);
	EXPECT_EQ(qword(0x28), 2u);
}

TEST_F(Streamer, pipe_control_post_sync_writes)
{
	Batch b;
	pipe_control(b, 1u << 14 | 1u << 20, data_va, 0x1122334455667788); /* immediate */
	pipe_control(b, 3u << 14, data_va + 8);                              /* timestamp */
	// The CPU writes this while the batch is still being built, so it is in place before any
	// command runs. The ones let the zero written as depth count be told from no write at all.
	put_qword(0x10, ~0ULL);
	pipe_control(b, 2u << 14, data_va + 0x10);                  /* depth count: none */
	// With bit 23 the address is a register offset and the immediate goes into that register, here
	// GPR9, which is read back below.
	pipe_control(b, 1u << 23, gpr(9), 0xc0ffee);                /* LRI post-sync */
	// All the bits below the post-sync field are set but no write is asked for, so the 5 must not
	// reach memory.
	pipe_control(b, 0x3fff, data_va + 0x18, 5);                 /* flushes only */
	srm(b, gpr(9), data_va + 0x20);
	ASSERT_EQ(outcome(b.end()), "");
	EXPECT_EQ(qword(0), 0x1122334455667788u);
	EXPECT_NE(qword(8), 0u);
	// The counter is 36 bits wide, so a stored timestamp has its upper bits clear.
	EXPECT_LT(qword(8), 1ULL << 36);
	EXPECT_EQ(qword(0x10), 0u);
	EXPECT_EQ(qword(0x18), 0u);
	EXPECT_EQ(data.dword(0x20), 0xc0ffeeu);
}

TEST_F(Streamer, flush_dw_post_sync_writes)
{
	// The ones show that the four-dword form writes a dword only: the high half must still be
	// 0xffffffff afterwards.
	put_qword(0, ~0ULL);
	Batch b;
	b.put({0x13000002 | 1u << 14, low(data_va), 0, 0xd0});               /* dword */
	// Bit 2 of the address dword is a flag and not part of the address, so the qword lands at +8
	// and is not taken as misaligned.
	b.put({0x13000003 | 1u << 14, low(data_va + 8) | 4, 0, 0x1, 0x2});   /* qword, GGTT bit */
	b.put({0x13000003 | 3u << 14, low(data_va + 0x10), 0, 0, 0});        /* timestamp */
	// The address is not mapped, but with post-sync operation 0 it is never used and may not
	// fault.
	b.put({0x13000003, 0x9000000, 0, 0, 0});                             /* none */
	ASSERT_EQ(outcome(b.end()), "");
	EXPECT_EQ(qword(0), 0xffffffff000000d0u);
	EXPECT_EQ(qword(8), 0x200000001u);
	EXPECT_NE(qword(0x10), 0u);
}

TEST_F(Streamer, user_interrupts_are_counted_per_context)
{
	Batch b;
	// Each dword is a command of its own, so this counts two. With the notify bit of the pipe
	// control and of the flush the batch raises four, and MI_ARB_CHECK adds none.
	b.put({0x01000000, 0x01000000});                              /* MI_USER_INTERRUPT */
	pipe_control(b, 1u << 8, 0);                                  /* notify */
	b.put({0x13000003 | 1u << 8, 0, 0, 0, 0});                    /* notify */
	b.put({0x02800000});                                          /* MI_ARB_CHECK */
	ASSERT_EQ(outcome(b.end()), "");
	EXPECT_EQ(seen().user_interrupts, 4u);
	ASSERT_EQ(outcome(Batch().put({0x01000000}).end()), "");
	// The count goes on from batch to batch of the context, 4 + 1, until the reset below clears
	// it.
	EXPECT_EQ(seen().user_interrupts, 5u);
	Test_gpu::reset();
	EXPECT_EQ(seen().user_interrupts, 0u);
}

} // namespace
} // namespace Streamer_test
