/* The allocation-failure sweep of the tests: which allocations it fails, and
 * that it reports a call that leaks, hides a failure or loses its errno. */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "support/alloc_sweep.h"
#include "zil_core.h"

namespace
{

using Zil::Test::Alloc_failure;
using Zil::Test::sweep_allocations;

/* The messages of the test failures that fn reports, which are kept from
 * the test itself. */
template <typename F> std::vector<std::string> failures_of(F &&fn)
{
	testing::TestPartResultArray results;
	{
		testing::ScopedFakeTestPartResultReporter reporter(
		        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
		        &results);
		fn();
	}
	std::vector<std::string> messages;
	for (int i = 0; i < results.size(); i++)
		messages.push_back(results.GetTestPartResult(i).message());
	return messages;
}

/* Every message holds text. */
testing::AssertionResult all_say(std::vector<std::string> const &messages, char const *text)
{
	for (auto const &m : messages)
		if (m.find(text) == std::string::npos)
			return testing::AssertionFailure()
			       << "\"" << m << "\" does not say " << text;
	return testing::AssertionSuccess();
}

/* Three blocks, released again; false when one of them is missing. */
bool three_blocks()
{
	void *blocks[3];
	bool all = true;
	for (void *&b : blocks)
		all = (b = zilMalloc(8)) != nullptr && all;
	for (void *b : blocks)
		zilFree(b);
	return all;
}

TEST(Alloc_sweep, fails_each_allocation_once_and_from_then_on)
{
	/* (failing allocation, from then on) of every run and the blocks that
	 * were refused in it, in run order */
	std::vector<std::pair<Alloc_failure, std::vector<bool>>> runs;
	auto call = [&runs](Alloc_failure const &f) {
		std::vector<bool> got;
		void *blocks[3];
		for (void *&b : blocks)
			got.push_back((b = zilMalloc(8)) != nullptr);
		for (void *b : blocks)
			zilFree(b);
		runs.push_back({f, got});
		return got == std::vector<bool>{true, true, true};
	};
	EXPECT_EQ(sweep_allocations(call), 3u);

	ASSERT_EQ(runs.size(), 1u + 3 * 4);
	EXPECT_EQ(runs[0].first.nth, 0u);
	for (unsigned long k = 1; k <= 3; k++) {
		for (int onwards = 0; onwards < 2; onwards++) {
			SCOPED_TRACE(testing::Message() << k << (onwards ? " onwards" : " once"));
			auto const &failed = runs[1 + (k - 1) * 4 + onwards * 2];
			auto const &again = runs[2 + (k - 1) * 4 + onwards * 2];
			EXPECT_EQ(failed.first.nth, k);
			EXPECT_EQ(failed.first.onwards, onwards == 1);
			std::vector<bool> want{true, true, true};
			for (unsigned long i = k - 1; i < 3; i++)
				want[i] = onwards ? false : i != k - 1;
			EXPECT_EQ(failed.second, want);
			EXPECT_EQ(again.first.nth, 0u);
			EXPECT_EQ(again.second, (std::vector<bool>{true, true, true}));
		}
	}
}

TEST(Alloc_sweep, stops_at_the_allocations_that_fail_the_call)
{
	unsigned long runs = 0;
	auto call = [&runs] {
		runs++;
		return three_blocks();
	};
	EXPECT_EQ(sweep_allocations(call, {.failing = 2}), 3u);
	EXPECT_EQ(runs, 1u + 2 * 4);
}

/* Keeps the first block when the second cannot be had. */
bool leaks_on_failure(std::vector<void *> &kept)
{
	void *first = zilMalloc(8);
	void *second = zilMalloc(8);
	if (first && !second) {
		kept.push_back(first);
		return false;
	}
	zilFree(first);
	zilFree(second);
	return first && second;
}

TEST(Alloc_sweep, reports_a_call_that_leaks_on_a_failure)
{
	std::vector<void *> kept;
	auto failures = failures_of(
	        [&kept] { sweep_allocations([&kept] { return leaks_on_failure(kept); }); });
	EXPECT_EQ(failures.size(), 2u); /* the second allocation, once and onwards */
	EXPECT_TRUE(all_say(failures, "blocks left allocated"));
	EXPECT_EQ(kept.size(), 2u);
	for (void *b : kept)
		zilFree(b);
}

TEST(Alloc_sweep, reports_a_call_that_hides_a_failure)
{
	auto failures = failures_of([] {
		sweep_allocations([] {
			zilFree(zilMalloc(8));
			return true;
		});
	});
	EXPECT_EQ(failures.size(), 2u);
	EXPECT_TRUE(all_say(failures, "hides the failed allocation"));
}

bool loses_its_errno()
{
	void *block = zilMalloc(8);
	zilFree(block);
	if (!block)
		errno = EINVAL;
	return block != nullptr;
}

TEST(Alloc_sweep, reports_a_failure_with_another_errno)
{
	auto failures = failures_of([] { sweep_allocations(loses_its_errno); });
	EXPECT_EQ(failures.size(), 2u);
	EXPECT_TRUE(all_say(failures, "errno after the failure"));
	EXPECT_EQ(sweep_allocations(loses_its_errno, {.error = EINVAL}), 1u);
}

TEST(Alloc_sweep, reports_a_call_that_fails_with_nothing_failing)
{
	auto failures = failures_of([] {
		sweep_allocations([] {
			zilFree(zilMalloc(8));
			return false;
		});
	});
	EXPECT_EQ(failures.size(), 1u);
	EXPECT_TRUE(all_say(failures, "fails with nothing failing"));
}

} // namespace
