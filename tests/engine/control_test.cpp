/*
 * Control flow: second-level batches and their nesting, predicated starts,
 * the conditional end, MI_PREDICATE's modes and the predication of the
 * commands that honour it, MI_SET_PREDICATE.
 */
#include "streamer_fixture.h"

namespace Streamer_test
{
namespace
{

// With this bit in its header MI_BATCH_BUFFER_START jumps only while PREDICATE_RESULT is set;
// otherwise execution goes on behind it.
constexpr std::uint32_t PREDICATED = 1u << 15;

/* MI_PREDICATE of load, combine and compare operations. */
constexpr std::uint32_t predicate(unsigned load, unsigned combine, unsigned compare)
{
	// The load operation sits from bit 6, the combine from bit 3 and the compare from bit 0.
	// predicate(LOADINV, SET, SRCS_EQUAL) gives 0x060000C2. The arguments are not masked, so one
	// that is too large would spill into the next field.
	return 0x06000000 | load << 6 | combine << 3 | compare;
}
// Load operation 1 has no name here because it faults, as the end of the predicate test checks.
constexpr unsigned KEEP = 0, LOAD = 2, LOADINV = 3;
constexpr unsigned SET = 0, AND = 1, OR = 2, XOR = 3;
constexpr unsigned TRUE = 0, FALSE = 1, SRCS_EQUAL = 2, DELTAS_EQUAL = 3;

TEST_F(Streamer, second_level_batch_returns_after_its_end)
{
	// The callee goes into the batch buffer before the caller runs. Its end returns to the dword
	// after the call, so the caller's last store still happens.
	batch.put(0x1000, Batch().store(data_va + 4, 2).end());
	Batch b;
	b.store(data_va, 1);
	call(b, batch_va + 0x1000);
	b.store(data_va + 8, 3).end();
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(data.dword(0), 1u);
	EXPECT_EQ(data.dword(4), 2u);
	EXPECT_EQ(data.dword(8), 3u);
}

TEST_F(Streamer, chained_start_in_a_second_level_batch_returns_from_its_end)
{
	// The plain jump adds no level. The end at 0x2000 therefore returns behind the call in the
	// first batch, not to 0x1000 behind the jump.
	batch.put(0x1000, Batch().jump(batch_va + 0x2000));
	batch.put(0x2000, Batch().store(data_va + 4, 2).end());
	Batch b;
	call(b, batch_va + 0x1000);
	b.store(data_va + 8, 3).end();
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(data.dword(4), 2u);
	EXPECT_EQ(data.dword(8), 3u);
}

TEST_F(Streamer, calls_nest_three_levels_deep)
{
	Batch level3;
	level3.store(data_va + 8, 3).end();
	Batch level2;
	// Both callers call first and store afterwards, so the stores land from the innermost level
	// outwards and each outer one proves a return.
	call(level2, batch_va + 0x3000);
	level2.store(data_va + 4, 2).end();
	batch.put(0x2000, level2);
	batch.put(0x3000, level3);
	Batch b;
	call(b, batch_va + 0x2000);
	b.store(data_va, 1).end();
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(data.dword(0), 1u);
	EXPECT_EQ(data.dword(4), 2u);
	EXPECT_EQ(data.dword(8), 3u);

	/* a fourth level faults at the call, named where it stood */
	Batch deeper;
	call(deeper, batch_va + 0x4000);
	// Only the third level is replaced; the two callers above it stay as they were. The fault
	// names 0x13000, where the refused call stands, and it stops the whole batch, so the first
	// level's store after its own call never runs.
	batch.put(0x3000, deeper);
	std::memset(data.bytes(), 0, 16);
	EXPECT_EQ(outcome(b), "MI_BATCH_BUFFER_START at 0x13000+0x0: nesting deeper than 3 levels");
	EXPECT_EQ(data.dword(0), 0u);
}

TEST_F(Streamer, predicated_start_jumps_only_with_the_predicate_set)
{
	batch.put(0x1000, Batch().store(data_va, 0x1e).end());
	for (bool set : {false, true}) {
		std::memset(data.bytes(), 0, 16);
		Batch b;
		lri(b, PREDICATE_RESULT, set);
		// This start chains and does not call, so the end at the target ends the batch. Exactly
		// one of the two stores runs: the target's if the jump is taken, the one below if not.
		b.put({0x18800101 | PREDICATED, low(batch_va + 0x1000), 0});
		b.store(data_va + 4, 0xf0).end();
		EXPECT_EQ(outcome(b), "") << set;
		EXPECT_EQ(data.dword(0), set ? 0x1eu : 0u) << set;
		EXPECT_EQ(data.dword(4), set ? 0u : 0xf0u) << set;
	}
}

TEST_F(Streamer, predicated_register_store_and_draw)
{
	for (bool set : {false, true}) {
		std::memset(data.bytes(), 0, 16);
		Batch b;
		lri(b, PREDICATE_RESULT, set);
		lri(b, gpr(0), 0x77);
		// Bit 21 predicates the register store. With the predicate clear the store is skipped and
		// the dword keeps the zero from memset.
		srm(b, gpr(0), data_va, 1u << 21);
		/* a predicated 3DPRIMITIVE is simulated only as the no-op it is when
		 * the predicate is clear */
		b.put({0x7B000105, 0, 0, 0, 0, 0, 0});
		std::string const fault = outcome(b.end());
		EXPECT_EQ(data.dword(0), set ? 0x77u : 0u) << set;
		// The draw stands behind two register loads of 3 dwords and a store of 4, so it is at 10 *
		// 4 = 0x28 bytes. The store before it has already landed when the fault comes.
		EXPECT_EQ(fault, set ? "3DPRIMITIVE not simulated at 0x10000+0x28" : "") << set;
	}
}

TEST_F(Streamer, predicate_modes_load_combine_and_compare)
{
	struct Case {
		char const *what;
		bool before;
		std::uint64_t src0, src1;
		std::uint32_t command;
		bool after;
	};
	// Each row gives the old result, the two sources, the command and the new result. The keep row
	// compares to false and must still stay true, because KEEP leaves the result alone. The deltas
	// row relies on the 7 loaded as data below: 10 - 3 = 7.
	Case const cases[] = {
	        {"load true", false, 0, 0, predicate(LOAD, SET, TRUE), true},
	        {"load false", true, 0, 0, predicate(LOAD, SET, FALSE), false},
	        {"loadinv false", false, 0, 0, predicate(LOADINV, SET, FALSE), true},
	        {"keep", true, 0, 1, predicate(KEEP, SET, FALSE), true},
	        {"sources equal", false, 1ULL << 40, 1ULL << 40, predicate(LOAD, SET, SRCS_EQUAL),
	         true},
	        {"sources differ in the high dword", true, 1ULL << 40, 0,
	         predicate(LOAD, SET, SRCS_EQUAL), false},
	        {"and", true, 0, 0, predicate(LOAD, AND, FALSE), false},
	        {"or", false, 0, 0, predicate(LOAD, OR, TRUE), true},
	        {"or of false", false, 0, 0, predicate(LOAD, OR, FALSE), false},
	        {"xor of true and true", true, 0, 0, predicate(LOAD, XOR, TRUE), false},
	        {"xor of false and true", false, 0, 0, predicate(LOAD, XOR, TRUE), true},
	        {"deltas equal: src0 - src1 == data", false, 10, 3,
	         predicate(LOAD, SET, DELTAS_EQUAL), true},
	};
	for (Case const &c : cases) {
		Batch b;
		lri(b, PREDICATE_RESULT, c.before);
		lri64(b, PREDICATE_SRC0, c.src0);
		lri64(b, PREDICATE_SRC1, c.src1);
		lri64(b, 0x2410, 7); /* MI_PREDICATE_DATA */
		b.put({c.command});
		srm(b, PREDICATE_RESULT, data_va);
		ASSERT_EQ(outcome(b.end()), "") << c.what;
		EXPECT_EQ(data.dword(0), c.after ? 1u : 0u) << c.what;
	}
	EXPECT_EQ(outcome(Batch().put({predicate(1, SET, TRUE)}).end()),
	          "MI_PREDICATE at 0x10000+0x0: bad load operation 1");
}

TEST_F(Streamer, conditional_end_continues_while_the_comparison_holds)
{
	struct Case {
		char const *what;
		std::uint32_t op, memory, inline_data;
		bool continues;
	};
	// Memory is the left operand and the inline data the right one: operation 0 with 5 in memory
	// and 4 inline asks 5 > 4. The operations run from 0 to 5.
	Case const cases[] = {
	        {"> holds", 0, 5, 4, true},   {"> fails", 0, 4, 4, false},
	        {">= holds", 1, 4, 4, true},  {"< holds", 2, 3, 4, true},
	        {"< fails", 2, 4, 4, false},  {"<= holds", 3, 4, 4, true},
	        {"== holds", 4, 4, 4, true},  {"== fails", 4, 5, 4, false},
	        {"!= holds", 5, 5, 4, true},  {"!= fails", 5, 4, 4, false},
	};
	for (Case const &c : cases) {
		std::memset(data.bytes(), 0, 0x20);
		put_qword(0x10, c.memory);
		Batch b;
		// The operation goes into bits 14:12. When the comparison fails the batch ends here
		// without a fault, so only the missing store shows it.
		b.put({0x1B000002 | 1u << 21 | c.op << 12, c.inline_data, low(data_va + 0x10), 0});
		b.store(data_va, 1).end();
		EXPECT_EQ(outcome(b), "") << c.what;
		EXPECT_EQ(data.dword(0), c.continues ? 1u : 0u) << c.what;
	}
}

TEST_F(Streamer, conditional_end_masks_and_may_end_only_its_level)
{
	/* mask mode: {mask, data} in memory, data & mask compared */
	put_qword(0x10, 0x000000ff0000000fULL); /* mask 0xf, data 0xff */
	Batch callee;
	callee.put({0x1B000002 | 1u << 21 | 1u << 19 | 1u << 18 | 4u << 12, 0xf, low(data_va + 0x10),
	            0}); /* 0xff & 0xf == 0xf: goes on */
	// Without bit 19 the same qword is read as plain data, so the value compared with 0 is 0xf.
	// Bit 18 limits the end to the callee, and the caller's store still runs.
	callee.put({0x1B000002 | 1u << 21 | 1u << 18 | 4u << 12, 0, low(data_va + 0x10), 0});
	/* 0xf != 0: ends this level only */
	callee.store(data_va, 0xbad).end();
	batch.put(0x1000, callee);
	Batch b;
	call(b, batch_va + 0x1000);
	b.store(data_va + 4, 0x600d).end();
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(data.dword(0), 0u);
	EXPECT_EQ(data.dword(4), 0x600du);
}

TEST_F(Streamer, conditional_end_of_all_levels_ends_the_batch)
{
	put_qword(0x10, 0);
	Batch callee;
	// Bit 18 is clear, so the failed comparison ends the caller too and its store is never
	// reached. The callee needs no end of its own.
	callee.put({0x1B000002 | 1u << 21 | 0u << 12, 0, low(data_va + 0x10), 0}); /* 0 > 0 fails */
	batch.put(0x1000, callee);
	Batch b;
	call(b, batch_va + 0x1000);
	b.store(data_va + 4, 1).end();
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(data.dword(4), 0u);
	EXPECT_EQ(outcome(Batch().put({0x1B000002 | 1u << 21 | 6u << 12, 0, low(data_va), 0}).end()),
	          "MI_CONDITIONAL_BATCH_BUFFER_END at 0x10000+0x0: bad compare operation 6");
	// The address must be qword-aligned even where only one dword is compared.
	EXPECT_EQ(outcome(Batch().put({0x1B000002 | 1u << 21, 0, low(data_va + 4), 0}).end()),
	          "MI_CONDITIONAL_BATCH_BUFFER_END at 0x10000+0x0: misaligned address 0x100004");
}

TEST_F(Streamer, set_predicate_noops_the_listed_commands_while_its_condition_holds)
{
	Batch b;
	lri(b, PREDICATE_RESULT, 1);
	b.put({0x00800004}); /* NOOP on result set */
	b.store(data_va, 1); /* nooped */
	b.put({0x7A000004, 1u << 14, low(data_va + 8), 0, 2, 0}); /* not on the list: runs */
	// MI_SET_PREDICATE must itself run while other commands are being nooped, or nothing could
	// switch this off and the last store would be lost.
	b.put({0x00800000}); /* never */
	b.store(data_va + 16, 3).end();
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(data.dword(0), 0u);
	EXPECT_EQ(data.dword(8), 2u);
	EXPECT_EQ(data.dword(16), 3u);
	EXPECT_EQ(outcome(Batch().put({0x00800007}).end()),
	          "MI_SET_PREDICATE at 0x10000+0x0: bad predicate enable 7");
}

} // namespace
} // namespace Streamer_test
