// Capturing executions: what a capture file holds of each execution, which
// executions it keeps, what it costs in file size, what happens when it
// cannot be written, and the error state that the process keeps without
// any setting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "capture_fixture.h"

namespace
{

using namespace Capture_test;
namespace Format = Capture::Format;
using Gpu_test::Rect;

// Hashes raw buffer bytes, so that a test can compare them with Capture::digest_of, which takes
// the digest out of a mapping's before or after field.
Capture::Digest digest_of(std::uint8_t const *bytes, std::size_t size)
{
	return Capture::sha256(bytes, size);
}

// Gives 0 when stat fails, so a file that is absent counts as one without bytes.
std::uint64_t file_size(std::string const &path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

using Capture_record = Capturing;

TEST_F(Capture_record, holds_the_context_batch_and_every_mapping_before_and_after)
{
	capture();
	// A copy, because the batch overwrites the target; the captured contents before are compared
	// with it later.
	std::vector<std::uint8_t> const target_before(target.bytes(), target.bytes() + target_bytes);
	Batch b;
	b.fill(target_va, 64, Gpu::Commands::DEPTH_32, Rect{0, 0, 4, 2}, 0xFF102030)
	        .store(target_va + 0x1000, 7)
	        .end();
	run(b);
	// The batch is copied after the run and still has to match the digest before it: this batch
	// writes only to the target, so its own bytes stay the same.
	std::vector<std::uint8_t> const batch_before(batch.bytes(), batch.bytes() + batch_bytes);

	Capture_file const f = read();
	EXPECT_EQ(f.process_id(), std::uint64_t(::getpid()));
	EXPECT_EQ(f.minor(), Format::minor_version);
	EXPECT_FALSE(f.library_version().empty());
	ASSERT_TRUE(f.info().has_value());
	EXPECT_EQ(f.info()->chip_id, Test_gpu::profile().chip_id);

	ASSERT_EQ(f.executions().size(), 1u);
	Capture_file::Execution const &e = f.executions()[0];
	EXPECT_EQ(e.exec.number, 1u);
	EXPECT_EQ(e.exec.session, Test_gpu::session(*gpu).id);
	EXPECT_EQ(e.exec.seqno, 1u);
	EXPECT_TRUE(e.batch_mapped());
	EXPECT_EQ(e.exec.batch_address, batch_va);
	EXPECT_EQ(e.exec.status, Format::STATUS_COMPLETED);
	EXPECT_TRUE(e.text.empty());

	// The batch's mapping comes first and the target's second. The tests below index the mappings
	// in the same order.
	ASSERT_EQ(e.mappings.size(), 2u);
	Format::Mapping const &mb = e.mappings[0], &mt = e.mappings[1];
	EXPECT_EQ(mb.va, batch_va);
	EXPECT_EQ(mb.size, batch_bytes);
	EXPECT_EQ(mb.vram_id, 1u);
	EXPECT_EQ(mt.va, target_va);
	EXPECT_EQ(mt.size, target_bytes);
	EXPECT_EQ(mt.vram_id, 2u);
	EXPECT_EQ(mt.flags, 0u);

	/* contents before: the bytes themselves, by their digest */
	auto const contents = f.content(mt.before);
	// An assertion, because the next line reads through the optional.
	ASSERT_TRUE(contents.has_value());
	EXPECT_EQ(std::vector<std::uint8_t>(contents->bytes, contents->bytes + contents->size),
	          target_before);
	EXPECT_EQ(Capture::digest_of(mb.before), digest_of(batch_before.data(), batch_bytes));
	/* after: the digest of what the batch left */
	EXPECT_EQ(Capture::digest_of(mt.after), digest_of(target.bytes(), target_bytes));
	// The two digests must differ for the target, or a capture that recorded one state twice would
	// pass. For the batch they must be equal.
	EXPECT_NE(Capture::digest_of(mt.after), Capture::digest_of(mt.before));
	EXPECT_EQ(Capture::digest_of(mb.after), Capture::digest_of(mb.before));
}

TEST_F(Capture_record, writes_contents_that_did_not_change_only_once)
{
	capture();
	run(store_batch());
	Test_gpu::wait_idle();
	// The baseline is taken with the GPU idle, so that it covers the first execution and the
	// growth after it can be counted exactly.
	std::uint64_t const one = file_size(file());
	// Starts at 1 because one batch has already run: 99 more make 100.
	for (int i = 1; i < 100; i++)
		run(store_batch());
	std::uint64_t const hundred = file_size(file());

	/* each further execution adds its REGS and EXEC blocks; only the
	 * target's contents after the first store are new contents (the
	 * registers, all zero, are the same contents each time) */
	std::uint64_t const exec_block = sizeof(Format::Block_header) + sizeof(Format::Regs) +
	                                 sizeof(Format::Block_header) + sizeof(Format::Exec) +
	                                 2 * sizeof(Format::Mapping);
	// One data block is enough for 99 executions. What the first store left is needed as contents
	// only when execution 2 records its target before running; executions 3 to 100 find the same
	// bytes again and refer to them by digest.
	std::uint64_t const data_block =
	        sizeof(Format::Block_header) + sizeof(Format::Data) + target_bytes;
	EXPECT_EQ(hundred, one + 99 * exec_block + data_block);
	Capture_file const f = read();
	ASSERT_EQ(f.executions().size(), 100u);
	EXPECT_EQ(f.executions()[99].exec.number, 100u);
	EXPECT_EQ(f.executions()[99].exec.seqno, 100u);
}

TEST_F(Capture_record, keeps_only_the_executions_of_its_range)
{
	// The numbers are the first and last execution to keep, both included, and the size of the
	// on-fault ring, where 0 means that executions are written without waiting for a fault.
	capture({dir, 2, 3, 0});
	for (int i = 0; i < 5; i++)
		run(store_batch(std::uint32_t(i)));

	Capture_file const f = read();
	// Of the five executions the second and third remain. They keep the numbers they had in the
	// process and are not counted again from 1 within the file.
	ASSERT_EQ(f.executions().size(), 2u);
	EXPECT_EQ(f.executions()[0].exec.number, 2u);
	EXPECT_EQ(f.executions()[1].exec.number, 3u);
}

TEST_F(Capture_record, on_fault_writes_nothing_until_a_fault_then_the_last_k)
{
	// The range has no practical end here, so only the ring of two limits what is kept.
	capture({dir, 1, UINT64_MAX, 2});
	for (int i = 0; i < 3; i++)
		run(store_batch(std::uint32_t(i)));
	// Three executions lie in the range, yet there is no file, since none of them faulted.
	EXPECT_FALSE(file_exists());

	run(faulting_batch());
	Capture_file const f = read();
	// The faulting batch is execution 4. The ring then holds 3 and 4, and executions 1 and 2 have
	// dropped out of it.
	ASSERT_EQ(f.executions().size(), 2u);
	EXPECT_EQ(f.executions()[0].exec.number, 3u);
	Capture_file::Execution const &faulted = f.executions()[1];
	EXPECT_EQ(faulted.exec.number, 4u);
	EXPECT_EQ(faulted.exec.status, Format::STATUS_FAULT);
	EXPECT_EQ(faulted.text, Test_gpu::session(*gpu).faults.at(0).message);
}

TEST_F(Capture_record, that_cannot_be_written_says_so_once_and_executions_go_on)
{
	// A regular file stands where the path needs a directory, so creating the captures directory
	// below it has to fail.
	scratch.make_file("in-the-way", "");
	capture({scratch.at("in-the-way/captures")});
	// Discards what was logged so far, so that the count below covers only the two runs.
	log.take();
	run(store_batch(1));
	run(store_batch(2));

	auto const lines = log.take();
	// Two executions give one line: the first failure stops the capture, and the second execution
	// does not try again.
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].level, Orvane::Log::Level::ERROR);
	EXPECT_NE(lines[0].text.find("capture stopped: cannot create"), std::string::npos)
	        << lines[0].text;
	// The value is that of the second batch, which shows that executions still take effect after
	// the capture has stopped.
	EXPECT_EQ(target.dword(16), 2u);
	EXPECT_EQ(Gpu_test::fault_count(*gpu), 0u);
}

TEST_F(Capture_record, creates_its_directory_with_the_parents_it_lacks)
{
	capture({scratch.at("a/b/c")});
	run(store_batch());
	// The file's path is built from the directory and the process id, and the load fails to find
	// its one execution unless all three levels were created.
	EXPECT_EQ(Capture::Capture_file::load(Capture::file_in(scratch.at("a/b/c"), ::getpid()))
	                  .executions()
	                  .size(),
	          1u);
}

using Error_state = Capturing;

TEST_F(Error_state, is_kept_without_any_setting_and_written_as_a_capture)
{
	// An empty configuration names no directory, so no capture file may appear; the error state
	// has to work without one.
	Capture::configure({});
	run(store_batch());
	EXPECT_FALSE(Capture::has_error_state());
	EXPECT_FALSE(file_exists());

	run(faulting_batch());
	ASSERT_TRUE(Capture::has_error_state());
	std::string const path = scratch.at("error.capture");
	// The empty string means success. On failure the result is a text, as the next test shows for
	// a state that does not exist.
	EXPECT_EQ(Capture::write_error_state(path), "");

	Capture_file const f = Capture_file::load(path);
	ASSERT_EQ(f.executions().size(), 1u);
	Capture_file::Execution const &e = f.executions()[0];
	// The store batch before the fault counts too, although nothing of it was kept, so the fault
	// is number 2.
	EXPECT_EQ(e.exec.number, 2u);
	EXPECT_EQ(e.exec.seqno, 2u);
	EXPECT_EQ(e.exec.status, Format::STATUS_FAULT);
	// The flag marks contents taken after the execution: the before fields of the mappings then
	// describe memory as the fault left it, which the digest check below relies on.
	EXPECT_TRUE(e.exec.flags & Format::EXEC_CONTENTS_AFTER);
	EXPECT_EQ(e.exec.batch_address, batch_va);
	EXPECT_EQ(e.text, Test_gpu::session(*gpu).faults.at(0).message);
	ASSERT_EQ(e.mappings.size(), 2u);
	/* the target as the fault left it: the store before the fault is in */
	EXPECT_EQ(Capture::digest_of(e.mappings[1].before), digest_of(target.bytes(), target_bytes));
	auto const b = f.content(e.mappings[0].before);
	ASSERT_TRUE(b.has_value());
	EXPECT_EQ(std::memcmp(b->bytes, batch.bytes(), batch_bytes), 0);
}

TEST_F(Error_state, is_the_last_fault_and_missing_before_any)
{
	EXPECT_FALSE(Capture::has_error_state());
	EXPECT_NE(Capture::write_error_state(scratch.at("none.capture")), "");
	run(faulting_batch());
	run(store_batch());
	run(faulting_batch());
	ASSERT_TRUE(Capture::error_state().has_value());
	// The batches are fault, store, fault, so the second fault has sequence number 3 and has
	// replaced the state of the first.
	EXPECT_EQ(Capture::error_state()->exec.seqno, 3u);
}

/* The error state keeps the mappings that the faulting batch reached:
 * fetched from, read, written or blitted; all of them when it reached more
 * than the engine notes. */
struct Reached_case {
	char const *what;
	unsigned pages;       /* further mappings of the target's first page */
	bool store_to_pages;  /* the batch stores into each of them */
	bool use_other;       /* the batch fills a rectangle of the third buffer */
	bool jump_to_other;   /* by a chained start into it, where the fault stands */
	// Expected addresses in the exact order of the state's mappings, since the vectors are
	// compared element by element.
	std::vector<std::uint64_t> kept;
};

constexpr std::uint64_t other_va = 0x400000, pages_va = 0x1000000;

TEST_F(Error_state, keeps_only_the_mappings_that_the_faulting_batch_reached)
{
	using namespace Gpu::Commands;
	// Expected when too many mappings are reached. The third buffer is in the list although that
	// case never touches it, because then nothing is left out.
	std::vector<std::uint64_t> all_pages{batch_va, target_va, other_va};
	for (unsigned i = 0; i < 17; i++)
		all_pages.push_back(pages_va + i * 0x10000);
	Reached_case const cases[] = {
	        {"store and fault", 0, false, false, false, {batch_va, target_va}},
	        {"blit into another", 0, false, true, false, {batch_va, target_va, other_va}},
	        {"chained into another", 0, false, false, true, {batch_va, target_va, other_va}},
	        {"unreached pages dropped", 17, false, false, false, {batch_va, target_va}},
	        {"more than are noted", 17, true, false, false, all_pages},
	};
	Cpu_vram other{env, *gpu, 3, 0x1000};
	gpu->map_gpu(3, 0x1000, 0, other_va);
	for (Reached_case const &c : cases) {
		// Each further mapping shows the same first page of the target at another address, 0x10000
		// apart, so reaching one is told apart by address and not by memory.
		for (unsigned i = 0; i < c.pages; i++)
			gpu->map_gpu(2, 0x1000, 0, pages_va + i * 0x10000);
		Batch b;
		b.store(target_va, 1);
		if (c.store_to_pages)
			for (unsigned i = 0; i < c.pages; i++)
				b.store(pages_va + i * 0x10000 + 8, i);
		if (c.use_other)
			b.fill(other_va, 64, DEPTH_32, Gpu_test::Rect{0, 0, 4, 4}, 7);
		// The faulting command is placed at the start of the third buffer, so the batch stops
		// there and never gets to the one appended below. The buffer counts as reached merely by
		// being fetched from.
		if (c.jump_to_other) {
			b.jump(other_va);
			std::uint32_t const bad = 0xE0000000;
			std::memcpy(other.bytes(), &bad, 4);
		}
		b.put({0xE0000000}).end();
		run(b);
		std::optional<Capture::Exec_record> const state = Capture::error_state();
		ASSERT_TRUE(state.has_value()) << c.what;
		std::vector<std::uint64_t> kept;
		for (Format::Mapping const &m : state->mappings)
			kept.push_back(m.va);
		EXPECT_EQ(kept, c.kept) << c.what;
		// Removes the pages again, so that the next case starts with only the batch, the target
		// and the third buffer mapped.
		for (unsigned i = 0; i < c.pages; i++)
			gpu->unmap_gpu(2, 0, pages_va + i * 0x10000);
	}
}

} // namespace
