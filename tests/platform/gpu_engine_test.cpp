/*
 * The engine: every command of the set, each of its faults, the dword
 * limit, sequence numbers and their completion, and the log line of a
 * fault.
 */
#include "gpu_fixture.h"

#include <atomic>
#include <thread>

namespace Gpu_test
{
namespace
{

using namespace Gpu::Commands;

// Runs small command batches through the host GPU engine and checks memory, fault messages and
// completion against fixed expectations. The CPU writes a batch into one VRAM, the engine executes
// it there, and the results are read back from a second VRAM through its CPU attachment. Both
// VRAMs are also mapped at fixed GPU addresses, which is why the expected messages contain literal
// addresses such as 0x10000 and 0x100000. The fixtures differ in scale: one has a 64 KiB batch for
// single commands, the other a batch of over 4 MiB to reach the execution budgets.
constexpr std::uint64_t batch_va = 0x10000;
constexpr std::uint64_t target_va = 0x100000;
constexpr std::size_t target_size = 0x10000;

class Engine : public Gpu_service
{
protected:
	// Declared before the two VRAMs because members are built in order and both allocate from this
	// connection. Ids 1 and 2 are taken here, so tests that need another VRAM use 3.
	std::unique_ptr<Gpu::Connection> gpu = roomy_connection(env);
	Cpu_vram batch{env, *gpu, 1, 0x10000};
	Cpu_vram target{env, *gpu, 2, target_size};

	void SetUp() override
	{
		Gpu_service::SetUp();
		gpu->map_gpu(1, 0x10000, 0, batch_va);
		gpu->map_gpu(2, target_size, 0, target_va);
	}

	// Returns a copy, so a caller holds a snapshot that later batches do not change.
	std::vector<Test_gpu::Fault> faults() { return Test_gpu::session(*gpu).faults; }

	/* Runs the batch; the message of its fault, or "" */
	std::string outcome(Batch const &b)
	{
		// Faults pile up over the session's life, so a new one is recognised by the list having
		// grown. This lets one test run many batches in a row, and a message left by an earlier
		// batch is not taken for this one's.
		std::size_t const before = faults().size();
		Gpu::Sequence_number seqno = run(*gpu, batch, b);
		auto const f = faults();
		if (f.size() == before)
			return "";
		EXPECT_EQ(f.back().seqno, seqno);
		return f.back().message;
	}

	bool target_untouched()
	{
		for (std::size_t i = 0; i < target_size; i++)
			if (target.bytes()[i])
				return false;
		return true;
	}
};

TEST_F(Engine, store_data_imm_writes_one_or_two_dwords)
{
	EXPECT_EQ(
	        outcome(Batch().store(target_va + 8, 0xa1).store(target_va + 16, 0xb1, 0xb2).end()),
	        "");
	EXPECT_EQ(target.dword(8), 0xa1u);
	EXPECT_EQ(target.dword(12), 0u);
	EXPECT_EQ(target.dword(16), 0xb1u);
	EXPECT_EQ(target.dword(20), 0xb2u);
}

TEST_F(Engine, noop_and_flush_do_nothing_and_end_stops)
{
	Batch b;
	// Taking one off the header lowers its length field, so this flush is four dwords with its
	// three operands. If the engine skipped a different number of dwords, it would misread the
	// store that follows.
	b.noop().flush().put({MI_FLUSH_DW - 1, 0, 0, 0}).store(target_va, 1).end();
	b.store(target_va + 4, 2).end(); /* after the end: never runs */
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(target.dword(0), 1u);
	EXPECT_EQ(target.dword(4), 0u);
}

TEST_F(Engine, batch_buffer_start_continues_at_the_address)
{
	/* the second part sits in the target VRAM, reached through its mapping */
	Batch second;
	// The stores of the two parts go to neighbouring dwords, 0x800 from the second and 0x804 from
	// the first, so the checks show that both ran. The first part needs no end, as control does
	// not return after the jump.
	second.store(target_va + 0x800, 0x5ec).end();
	std::memcpy(target.bytes() + 0x100, second.data(), second.bytes());
	EXPECT_EQ(outcome(Batch().store(target_va + 0x804, 1).jump(target_va + 0x100)), "");
	EXPECT_EQ(target.dword(0x800), 0x5ecu);
	EXPECT_EQ(target.dword(0x804), 1u);
}

TEST_F(Engine, batch_may_run_across_adjacent_mappings)
{
	/* the last dwords of the target mapping carry on in the next one */
	Cpu_vram next(env, *gpu, 3, 4096);
	gpu->map_gpu(3, 4096, 0, target_va + target_size);
	Batch tail;
	// A store is four dwords and the end one, 20 bytes in all. The first 8 bytes fill the tail of
	// the target mapping and the other 12 open the next one, so the store itself straddles the
	// border at 0x110000.
	tail.store(target_va, 0xabc).end();
	std::memcpy(target.bytes() + target_size - 8, tail.data(), 8);
	std::memcpy(next.bytes(), tail.data() + 2, tail.bytes() - 8);
	EXPECT_EQ(outcome(Batch().jump(target_va + target_size - 8)), "");
	EXPECT_EQ(target.dword(0), 0xabcu);
}

TEST_F(Engine, faults_of_the_command_set)
{
	struct Case {
		char const *what;
		Batch batch;
		// The full text expected from outcome(), including the place of the fault: the address
		// where the engine entered the batch, plus the byte offset from there. A jump starts a new
		// base, so a jump to unmapped 0x7000000 is reported at 0x7000000+0x0, while a misaligned
		// one is still reported at the jump command.
		std::string fault;
	};
	// The bad lengths follow from the headers: the low byte plus two is the length in dwords, so
	// 0x18800102 gives 4 and 0x54300006 gives 8. The rectangles miss by a little: 17 rows of pitch
	// 0x1000 start their last row at 0x10000, just past the 64 KiB target, and the copy source has
	// 256 bytes left, enough for one of its 16 rows.
	Case const cases[] = {
	        {"unknown MI opcode", Batch().put({0x08000000}).end(),
	         "unknown command 0x8000000 at 0x10000+0x0"},
	        {"client 1", Batch().put({0x20000000}).end(),
	         "unknown command 0x20000000 at 0x10000+0x0"},
	        {"3D state", Batch().put({0x78100007, 0, 0, 0, 0, 0, 0, 0, 0}).end(),
	         "3DSTATE_VS not simulated at 0x10000+0x0"},
	        {"unknown 2D opcode", Batch().put({0x50000000}).end(),
	         "unknown command 0x50000000 at 0x10000+0x0"},
	        {"store without data", Batch().put({0x10000001, 0, 0}).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: bad length 3"},
	        {"flush of length 1", Batch().put({0x13000001, 0, 0}).end(),
	         "MI_FLUSH_DW at 0x10000+0x0: bad length 3"},
	        {"start of length 2", Batch().put({0x18800102, 0, 0, 0}).end(),
	         "MI_BATCH_BUFFER_START at 0x10000+0x0: bad length 4"},
	        {"colour blt of length 6", Batch().put({0x54300006, 0, 0, 0, 0, 0, 0, 0}).end(),
	         "XY_COLOR_BLT at 0x10000+0x0: bad length 8"},
	        {"copy blt with tiling bit",
	         Batch().put({0x54F00808, 0, 0, 0, 0, 0, 0, 0, 0, 0}).end(),
	         "XY_SRC_COPY_BLT at 0x10000+0x0: tiled surfaces not simulated"},
	        {"store unmapped", Batch().store(0x5000000, 1).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: unmapped address 0x5000000"},
	        {"store past 2^48", Batch().store(0x1000000000000, 1).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: unmapped address 0x1000000000000"},
	        {"store misaligned", Batch().store(target_va + 2, 1).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: misaligned address 0x100002"},
	        {"second dword unmapped", Batch().store(target_va + target_size - 4, 1, 2).end(),
	         "MI_STORE_DATA_IMM at 0x10000+0x0: unmapped address 0x110000"},
	        {"jump unmapped", Batch().jump(0x7000000),
	         "unmapped address 0x7000000 at 0x7000000+0x0"},
	        {"jump misaligned", Batch().jump(target_va + 1),
	         "MI_BATCH_BUFFER_START at 0x10000+0x0: misaligned address 0x100001"},
	        {"fill with copy rop",
	         Batch().put({XY_COLOR_BLT, br13(64, ROP_COPY, DEPTH_32), yx(0, 0), yx(1, 1),
	                      low(target_va), 0, 1})
	                 .end(),
	         "XY_COLOR_BLT at 0x10000+0x0: raster operation 0xcc not allowed"},
	        {"copy with fill rop",
	         Batch().put({XY_SRC_COPY_BLT, br13(64, ROP_FILL, DEPTH_32), yx(0, 0), yx(1, 1),
	                      low(target_va), 0, 0, 64, low(target_va + 0x1000), 0})
	                 .end(),
	         "XY_SRC_COPY_BLT at 0x10000+0x0: raster operation 0xf0 not allowed"},
	        {"16-bit fill", Batch().fill(target_va, 64, 1, {0, 0, 1, 1}, 1).end(),
	         "XY_COLOR_BLT at 0x10000+0x0: colour depth 1 not allowed"},
	        {"24-bit copy",
	         Batch().copy(target_va, 64, 2, {0, 0, 1, 1}, target_va + 0x1000, 64, 0, 0).end(),
	         "XY_SRC_COPY_BLT at 0x10000+0x0: colour depth 2 not allowed"},
	        {"fill leaves its mapping",
	         Batch().fill(target_va, 0x1000, DEPTH_32, {0, 0, 4, 17}, 0xffffffff).end(),
	         "XY_COLOR_BLT at 0x10000+0x0: blit rectangle leaves its mapping at 0x100000"},
	        {"fill starts unmapped",
	         Batch().fill(target_va + target_size, 16, DEPTH_8, {0, 0, 4, 4}, 0xff).end(),
	         "XY_COLOR_BLT at 0x10000+0x0: unmapped address 0x110000"},
	        {"copy source leaves its mapping",
	         Batch().copy(target_va, 256, DEPTH_32, {0, 0, 16, 16},
	                      target_va + target_size - 256, 256, 0, 0)
	                 .end(),
	         "XY_SRC_COPY_BLT at 0x10000+0x0: blit rectangle leaves its mapping at 0x10ff00"},
	        {"copy source unmapped",
	         Batch().copy(target_va, 256, DEPTH_32, {0, 0, 16, 16}, 0x9000000, 256, 0, 0).end(),
	         "XY_SRC_COPY_BLT at 0x10000+0x0: unmapped address 0x9000000"},
	        {"no end", Batch().jump(batch_va + 0xfff0).put({0, 0, 0}),
	         "unmapped address 0x20000 at 0x1fff0+0x10"},
	};
	for (Case const &c : cases) {
		// Clears what the previous case left behind. The "no end" case depends on it: it jumps to
		// the last 16 bytes, which must be zero, that is four noops, for the engine to reach
		// 0x20000 and fault there.
		std::memset(batch.bytes(), 0, 0x10000);
		EXPECT_EQ(outcome(c.batch), c.fault) << c.what;
		// A faulting command must not write part of its result. The store of two dwords at
		// 0x10fffc shows this: its first dword is mapped and its second is not, and still nothing
		// may be written.
		EXPECT_TRUE(target_untouched()) << c.what;
	}
}

TEST_F(Engine, command_addresses_name_their_low48_bits_as_mappings_do)
{
	/* mapped through its canonical form, as map_gpu takes it */
	constexpr std::uint64_t high_va = 0x800000000000, canonical = 0xffff800000000000;
	// One page for each use: plain stores at 0, the fill at 0x1000, the copy of it at 0x2000 and
	// the second batch at 0x3000.
	Cpu_vram high(env, *gpu, 3, 0x4000);
	gpu->map_gpu(3, 0x4000, 0, canonical);

	Batch second;
	second.store(canonical + 0x10, 0xc0de).end();
	high.put(0x3000, second);

	Batch b;
	b.store(canonical, 0x5107e);
	// The same mapping addressed without the sign-extended upper bits; the value must land right
	// behind the one stored through the canonical form.
	b.store(high_va + 4, 0x10c);
	// Four pixels of 4 bytes fill the pitch of 16, so two rows cover 0x1000 to 0x101f without a
	// gap. The checks below read the first and last dword of that range, and 0x1020 as the first
	// one beyond it.
	b.fill(canonical + 0x1000, 16, DEPTH_32, {0, 0, 4, 2}, 0xf111f111);
	b.copy(canonical + 0x2000, 16, DEPTH_32, {0, 0, 4, 2}, canonical + 0x1000, 16, 0, 0);
	b.jump(canonical + 0x3000);
	EXPECT_EQ(outcome(b), "");
	EXPECT_EQ(high.dword(0), 0x5107eu);
	EXPECT_EQ(high.dword(4), 0x10cu);
	EXPECT_EQ(high.dword(0x10), 0xc0deu); /* the jump went on in the high mapping */
	for (std::size_t at : {0x1000, 0x101c, 0x2000, 0x201c})
		EXPECT_EQ(high.dword(at), 0xf111f111u) << at;
	EXPECT_EQ(high.dword(0x1020), 0u);
	EXPECT_EQ(high.dword(0x2020), 0u);
}

TEST_F(Engine, write_mask_bits_of_blit_headers_are_accepted)
{
	for (std::uint32_t bits : {0u, 0x100000u, 0x200000u, 0x300000u}) {
		// The colour differs from round to round, so a value left by the previous round cannot
		// satisfy the checks.
		std::uint32_t const colour = 0x11000000 | bits;
		Batch b;
		b.put({(XY_COLOR_BLT & ~BLT_WRITE_MASK) | bits, br13(16, ROP_FILL, DEPTH_32),
		       yx(0, 0), yx(1, 1), low(target_va), 0, colour});
		// Copies the pixel just filled at x 0 to x 1, which is byte 4 of the target, so it depends
		// on the fill running first. Both dwords must match in full, including the top byte,
		// whichever mask bits are set.
		b.put({(XY_SRC_COPY_BLT & ~BLT_WRITE_MASK) | bits, br13(16, ROP_COPY, DEPTH_32),
		       yx(0, 1), yx(1, 2), low(target_va), 0, yx(0, 0), 16, low(target_va), 0});
		EXPECT_EQ(outcome(b.end()), "") << bits;
		EXPECT_EQ(target.dword(0), colour);
		EXPECT_EQ(target.dword(4), colour);
	}
}

TEST_F(Engine, fault_ends_the_batch_after_what_ran_before)
{
	// The first store takes four dwords, which puts the bad command at offset 0x10. The store
	// behind it must not run, while the one before it keeps its effect.
	EXPECT_EQ(outcome(Batch().store(target_va, 1)
	                          .put({0xffffffff})
	                          .store(target_va + 4, 2)
	                          .end()),
	          "unknown command 0xffffffff at 0x10000+0x10");
	EXPECT_EQ(target.dword(0), 1u);
	EXPECT_EQ(target.dword(4), 0u);
	/* the session goes on */
	EXPECT_EQ(outcome(Batch().store(target_va + 8, 3).end()), "");
	EXPECT_EQ(target.dword(8), 3u);
}

TEST_F(Engine, fault_is_logged_as_warning)
{
	// Empties the capture first, so that the count of one below covers this batch alone.
	log.take();
	Gpu::Sequence_number seqno = run(*gpu, batch, Batch().put({0x08000000}));
	auto const lines = log.take();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].level, Orvane::Log::Level::WARNING);
	EXPECT_EQ(lines[0].text, "GPU fault in batch " + std::to_string(seqno) + " of session " +
	                                 std::to_string(Test_gpu::session(*gpu).id) +
	                                 ": unknown command 0x8000000 at 0x10000+0x0");
}

class Dword_limit : public Gpu_service
{
protected:
	// Counted in dwords, so a batch of this length fills 4 MiB; batch_size adds a page to leave
	// room for the dword beyond the limit.
	static constexpr std::size_t limit = 1 << 20;
	// The batch mapping runs from 0x10000 to 0x411000 and would cover target_va, so the target of
	// this fixture is mapped well above it.
	static constexpr std::uint64_t far_va = 0x10000000;
	std::unique_ptr<Gpu::Connection> gpu = roomy_connection(env);
	static constexpr std::size_t batch_size = limit * 4 + 4096;
	Cpu_vram batch{env, *gpu, 1, batch_size};
	Cpu_vram target{env, *gpu, 2, 4096};

	void SetUp() override
	{
		Gpu_service::SetUp();
		gpu->map_gpu(1, batch_size, 0, batch_va);
		gpu->map_gpu(2, 4096, 0, far_va);
	}

	/* noops up to 'dwords' dwords in all, the last three a store and the end */
	void prepare(std::size_t dwords)
	{
		// Zero dwords are noops. The store takes four dwords and the end one, so dwords - 5 noops
		// bring the end to exactly the last place.
		std::memset(batch.bytes(), 0, (dwords - 5) * 4);
		batch.put((dwords - 5) * 4, Batch().store(far_va, 9).end());
	}
};

TEST_F(Dword_limit, batch_of_exactly_the_limit_runs)
{
	prepare(limit);
	run(*gpu, 1);
	EXPECT_EQ(fault_count(*gpu), 0u);
	EXPECT_EQ(target.dword(0), 9u);
}

TEST_F(Dword_limit, one_dword_more_faults)
{
	// The end is now dword number 1048577, at byte offset 1048576 * 4 = 0x400000, which is the
	// offset in the message.
	prepare(limit + 1);
	run(*gpu, 1);
	ASSERT_EQ(fault_count(*gpu), 1u);
	EXPECT_EQ(Test_gpu::session(*gpu).faults[0].message,
	          "MI_BATCH_BUFFER_END at 0x10000+0x400000: dword budget of 1048576 exhausted");
	EXPECT_TRUE(Test_gpu::session(*gpu).faults[0].hang);
	/* the store ended at the limit; the end came one dword too late */
	EXPECT_EQ(target.dword(0), 9u);
}

TEST_F(Dword_limit, endless_loop_ends_at_the_limit)
{
	// A round is four dwords, one noop and three for the jump. The limit of 1048576 divides evenly
	// by four, so it is used up after 262144 whole rounds and the fault falls on the noop at
	// offset 0.
	batch.put(0, Batch().noop().jump(batch_va));
	run(*gpu, 1);
	ASSERT_EQ(fault_count(*gpu), 1u);
	EXPECT_EQ(Test_gpu::session(*gpu).faults[0].message,
	          "MI_NOOP at 0x10000+0x0: dword budget of 1048576 exhausted");
	EXPECT_EQ(Test_gpu::session(*gpu).hang_count, 1u);
}

TEST_F(Dword_limit, endless_blit_loop_ends_at_the_blit_limit)
{
	/* 1 MiB fills in a loop reach 4 GiB long before 2^20 dwords */
	gpu->alloc_vram(3, 1 << 20);
	gpu->map_gpu(3, 1 << 20, 0, 0x40000000);
	// 1024 pixels of 4 bytes by 256 rows make 1 MiB, so 4096 rounds use up the 4 GiB. At ten
	// dwords a round that is 40960 dwords, far from the dword limit, and the next fill is the one
	// refused.
	batch.put(0, Batch().fill(0x40000000, 4096, DEPTH_32, {0, 0, 1024, 256}, 0x01020304)
	                     .jump(batch_va));
	run(*gpu, 1);
	ASSERT_EQ(fault_count(*gpu), 1u);
	EXPECT_EQ(Test_gpu::session(*gpu).faults[0].message,
	          "XY_COLOR_BLT at 0x10000+0x0: blit budget of 4294967296 bytes exhausted");
	EXPECT_EQ(Test_gpu::session(*gpu).hang_count, 1u);
}

TEST_F(Engine, execute_of_bad_batch_faults_and_completes)
{
	struct Case {
		char const *what;
		Gpu::Vram_id id;
		std::uint64_t offset;
		std::string fault;
	};
	// The offset 0x10000 is the first one outside the VRAM, and the huge one would wrap if a size
	// were added to it. None of these makes execute raise: the error arrives as a fault under the
	// number that was handed out, so a client waiting for that number is not left hanging.
	for (Case const &c :
	     {Case{"unknown id", 99, 0, "unknown VRAM id 99"},
	      Case{"offset past the end", 1, 0x10000, "batch offset 0x10000 outside VRAM 1"},
	      Case{"huge offset", 1, ~0ULL, "batch offset 0xffffffffffffffff outside VRAM 1"},
	      Case{"misaligned offset", 1, 2, "misaligned batch offset 0x2"}}) {
		Gpu::Sequence_number seqno = run(*gpu, c.id, c.offset);
		EXPECT_TRUE(gpu->complete(seqno)) << c.what;
		ASSERT_FALSE(faults().empty());
		EXPECT_EQ(faults().back().message, c.fault) << c.what;
		EXPECT_EQ(faults().back().seqno, seqno) << c.what;
	}
}

TEST_F(Engine, batch_running_off_its_vram_faults)
{
	/* started through the VRAM id, the batch has no address to go on at */
	std::memset(batch.bytes(), 0, 0x10000);
	// Four noops remain from 0xfff0 to the end of the VRAM, so the fetch after them is at 0x20000,
	// where nothing is mapped.
	run(*gpu, 1, 0xfff0);
	ASSERT_EQ(faults().size(), 1u);
	EXPECT_EQ(faults()[0].message, "unmapped address 0x20000 at 0x1fff0+0x10");
}

TEST_F(Engine, batch_starts_at_its_offset)
{
	// A decoy at the start: if the offset were ignored, dword 0 would become 1.
	batch.put(0, Batch().store(target_va, 1).end());
	batch.put(0x800, Batch().store(target_va + 4, 2).end());
	run(*gpu, 1, 0x800);
	EXPECT_EQ(target.dword(0), 0u);
	EXPECT_EQ(target.dword(4), 2u);
}

TEST_F(Engine, sequence_numbers_grow_from_one_and_complete_in_order)
{
	// Slows the engine so that the polling loop below can meet batches that are still pending.
	Test_gpu::set_engine_delay(std::chrono::milliseconds(2));
	batch.put(0, Batch().store(target_va, 1).end());
	EXPECT_FALSE(gpu->complete(1));
	std::vector<Gpu::Sequence_number> seqnos;
	for (int i = 0; i < 5; i++)
		seqnos.push_back(gpu->execute(1, 0));
	EXPECT_EQ(seqnos, (std::vector<Gpu::Sequence_number>{1, 2, 3, 4, 5}));

	/* whenever a later one is complete, every earlier one is */
	Gpu::Info const *info = gpu->info();
	ASSERT_NE(info, nullptr);
	Gpu::Sequence_number seen = 0;
	while (seen < 5) {
		Gpu::Sequence_number highest = 0;
		// Searches downwards for the highest completed number. More batches may complete between
		// the calls, so the later checks ask for at least this value, not for equality.
		for (Gpu::Sequence_number n = 5; n > 0 && !highest; n--) {
			if (gpu->complete(n))
				highest = n;
		}
		for (Gpu::Sequence_number n = 1; n < highest; n++)
			ASSERT_TRUE(gpu->complete(n)) << n << " below " << highest;
		ASSERT_GE(info->last_completed_seqno(), highest);
		ASSERT_GE(highest, seen);
		seen = highest;
	}
	Test_gpu::wait_idle();
	EXPECT_TRUE(gpu->complete(5));
	EXPECT_FALSE(gpu->complete(6));
	EXPECT_EQ(Test_gpu::session(*gpu).completed, 5u);
}

TEST_F(Engine, vram_coming_and_going_while_batches_run_is_safe)
{
	/* a client thread allocates, maps and frees the VRAM that the batches
	 * store into while the engine runs them */
	constexpr std::uint64_t moving_va = 0x400000;
	// The first store has a fixed target and must succeed in each run. The second, at offset 0x10,
	// either lands or faults as unmapped, depending on where the client thread is at that moment.
	batch.put(0, Batch().store(target_va, 1).store(moving_va, 2).end());
	std::atomic<bool> done{false};
	std::thread client([&] {
		while (!done.load()) {
			gpu->alloc_vram(3, 0x1000);
			gpu->map_gpu(3, 0x1000, 0, moving_va);
			// Frees without unmapping first; the mapping has to go with the VRAM, or the final
			// count of two mappings would not hold.
			gpu->free_vram(3);
		}
	});
	Gpu::Sequence_number last = 0;
	for (int i = 0; i < 2000; i++)
		last = gpu->execute(1, 0);
	// The client keeps running until the engine is idle, so the batches meet it throughout. It is
	// joined before any check, since a failed ASSERT would otherwise leave the test with a
	// joinable thread and terminate the program. It stops after a free, which leaves the two VRAMs
	// of the fixture.
	Test_gpu::wait_idle();
	done = true;
	client.join();

	EXPECT_TRUE(gpu->complete(last));
	EXPECT_EQ(target.dword(0), 1u);
	for (Test_gpu::Fault const &f : faults())
		ASSERT_EQ(f.message, "MI_STORE_DATA_IMM at 0x10000+0x10: unmapped address 0x400000");
	Test_gpu::Session const s = Test_gpu::session(*gpu);
	EXPECT_EQ(s.completed, last);
	EXPECT_EQ(s.vram, 2u);
	EXPECT_EQ(s.mappings, 2u);
}

TEST_F(Engine, sessions_count_their_own_sequence_numbers)
{
	auto other = roomy_connection(env);
	other->alloc_vram(1, 4096);
	// What the batches contain does not matter here, as the numbers are given out when execute is
	// called.
	EXPECT_EQ(gpu->execute(1, 0), 1u);
	EXPECT_EQ(gpu->execute(1, 0), 2u);
	EXPECT_EQ(other->execute(1, 0), 1u);
	Test_gpu::wait_idle();
}

TEST_F(Engine, information_block_holds_the_last_completed_number)
{
	batch.put(0, Batch().end());
	Gpu::Info const *info = gpu->info();
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->last_completed_seqno(), 0u);
	run(*gpu, 1);
	run(*gpu, 1);
	EXPECT_EQ(info->last_completed_seqno(), 2u);
	std::uint64_t raw;
	// Reads the number at its byte offset of 24 as well, which ties the accessor to the layout of
	// the block.
	std::memcpy(&raw, reinterpret_cast<std::uint8_t const *>(info) + 24, 8);
	EXPECT_EQ(raw, 2u);
}

} // namespace
} // namespace Gpu_test
