/* zilMalloc and zilFree, and the failure seam that stands for an exhausted
 * allocator. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "util/alloc.h"
#include "zil_core.h"

namespace
{

// Exercises zilMalloc and zilFree together with the call counter, the live-block counter and the
// failure seam. Counters and seam are shared by the whole process, so the tests compare counts
// with a starting value and arm the seam right before the calls it should hit.
class Allocation : public ::testing::Test
{
protected:
	// Runs even after a failed ASSERT has left a test early, so an armed failure cannot reach the
	// next test.
	void TearDown() override { zil_alloc_fail_nth(0); }
};

TEST_F(Allocation, gives_zero_filled_blocks_of_the_size_asked_for)
{
	for (int size : {1, 7, 64, 4096}) {
		auto *block = static_cast<uint8_t *>(zilMalloc(size));
		ASSERT_NE(block, nullptr) << size;
		for (int i = 0; i < size; i++)
			ASSERT_EQ(block[i], 0) << size << " byte " << i;
		block[size - 1] = 0xFF; /* the whole block is ours to write */
		zilFree(block);
	}
	zilFree(nullptr);
}

TEST_F(Allocation, counts_every_call)
{
	unsigned long before = zil_alloc_count();
	zilFree(zilMalloc(8));
	zilFree(zilMalloc(8));
	EXPECT_EQ(zil_alloc_count() - before, 2u);
}

TEST_F(Allocation, seam_fails_the_chosen_call_once_with_ENOMEM)
{
	// Numbers count from the arming, not from process start: the next call is 1 and succeeds, the
	// one after it is 2 and fails.
	zil_alloc_fail_nth(2);
	void *first = zilMalloc(16);
	EXPECT_NE(first, nullptr);

	errno = 0;
	EXPECT_EQ(zilMalloc(16), nullptr);
	EXPECT_EQ(errno, ENOMEM);

	void *third = zilMalloc(16);
	EXPECT_NE(third, nullptr);
	zilFree(first);
	zilFree(third);
}

TEST_F(Allocation, seam_can_be_cancelled)
{
	zil_alloc_fail_nth(1);
	zil_alloc_fail_nth(0);
	void *block = zilMalloc(16);
	EXPECT_NE(block, nullptr);
	zilFree(block);
}

TEST_F(Allocation, seam_fails_every_call_from_the_chosen_one_until_cancelled)
{
	zil_alloc_fail_from(2);
	void *first = zilMalloc(16);
	EXPECT_NE(first, nullptr);
	for (int i = 0; i < 5; i++) {
		errno = 0;
		EXPECT_EQ(zilMalloc(16), nullptr) << i;
		EXPECT_EQ(errno, ENOMEM) << i;
	}
	zil_alloc_fail_from(0);
	void *after = zilMalloc(16);
	EXPECT_NE(after, nullptr);
	zilFree(first);
	zilFree(after);
}

TEST_F(Allocation, arming_one_failure_replaces_the_other)
{
	zil_alloc_fail_from(1);
	zil_alloc_fail_nth(2); /* one failure only, at the second call */
	// Call 1 would be refused if the persistent failure were still armed; call 3 below shows that
	// only one failure is left.
	void *first = zilMalloc(8);
	EXPECT_NE(first, nullptr);
	EXPECT_EQ(zilMalloc(8), nullptr);
	void *third = zilMalloc(8);
	EXPECT_NE(third, nullptr);

	zil_alloc_fail_from(1);
	zil_alloc_fail_nth(0); /* cancels the persistent failure as well */
	void *fourth = zilMalloc(8);
	EXPECT_NE(fourth, nullptr);
	zilFree(first);
	zilFree(third);
	zilFree(fourth);
}

TEST_F(Allocation, live_count_follows_the_blocks_given_and_taken_back)
{
	unsigned long before = zil_alloc_live();
	void *a = zilMalloc(8);
	// A request for zero bytes still counts as a live block and has to be freed.
	void *b = zilMalloc(0);
	EXPECT_EQ(zil_alloc_live() - before, 2u);
	zil_alloc_fail_nth(1);
	EXPECT_EQ(zilMalloc(8), nullptr);
	EXPECT_EQ(zil_alloc_live() - before, 2u) << "a refused call gives no block";
	zilFree(nullptr);
	zilFree(a);
	EXPECT_EQ(zil_alloc_live() - before, 1u);
	zilFree(b);
	EXPECT_EQ(zil_alloc_live(), before);
}

/* Threads allocating at once: every call is counted, and an armed single
 * failure hits exactly one of them; a persistent one every call from its
 * number on. */
TEST_F(Allocation, seam_counts_and_fails_exactly_under_concurrent_calls)
{
	constexpr int threads = 8;
	constexpr int calls_each = 2000;
	constexpr unsigned long total = threads * calls_each;
	struct Case {
		bool onwards;
		unsigned long nth;
		unsigned long refused;
	} const cases[] = {{false, total / 2, 1}, {true, total - 99, 100}};
	for (auto const &c : cases) {
		SCOPED_TRACE(c.onwards ? "from then on" : "once");
		unsigned long count = zil_alloc_count();
		unsigned long live = zil_alloc_live();
		(c.onwards ? zil_alloc_fail_from : zil_alloc_fail_nth)(c.nth);
		// Each worker writes only its own element, and the sum is taken after the joins, so no
		// lock is needed.
		std::vector<unsigned long> refused(threads);
		std::vector<std::thread> workers;
		for (int t = 0; t < threads; t++)
			workers.emplace_back([&refused, t] {
				for (int i = 0; i < calls_each; i++) {
					void *block = zilMalloc(24);
					if (!block)
						refused[t]++;
					zilFree(block);
				}
			});
		for (auto &w : workers)
			w.join();
		// Disarms before the next case, as the persistent failure would otherwise go on refusing
		// calls.
		zil_alloc_fail_nth(0);

		unsigned long refused_total = 0;
		for (unsigned long r : refused)
			refused_total += r;
		EXPECT_EQ(refused_total, c.refused);
		EXPECT_EQ(zil_alloc_count() - count, total);
		EXPECT_EQ(zil_alloc_live(), live);
	}
}

} // namespace
