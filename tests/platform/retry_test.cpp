/*
 * Runs retry on an operation that fails a set number of times and then returns 7, counting runs
 * and handler calls to show where it gives up.
 */
#include <gtest/gtest.h>

#include "orvane/exception.h"
#include "orvane/framework/retry.h"

namespace
{

struct Failure : Orvane::Exception {
};
struct Other : Orvane::Exception {
};

/* An operation that fails the first 'failures' times. */
struct Flaky {
	unsigned failures;
	unsigned runs = 0, handled = 0;

	int run()
	{
		runs++;
		// With failures = 2, runs 1 and 2 throw and run 3 returns.
		if (runs <= failures)
			throw Failure();
		return 7;
	}

	int retry(unsigned attempts)
	{
		return Orvane::retry<Failure>([&] { return run(); }, [&] { handled++; }, attempts);
	}
};

} // namespace

TEST(Retry, zero_attempts_raise_at_once_without_running)
{
	// This operation would succeed at its first run, so the exception comes from retry itself.
	Flaky op{0};
	EXPECT_THROW(op.retry(0), Failure);
	EXPECT_EQ(op.runs, 0u);
	EXPECT_EQ(op.handled, 0u);
}

TEST(Retry, finite_limit_bounds_the_runs)
{
	// The handler also follows the last allowed failure: 5 failures with 3 attempts give 3 runs
	// and 3 handler calls before the exception leaves.
	struct Case {
		unsigned failures, attempts;
		bool succeeds;
		unsigned runs, handled;
	} const cases[] = {
	        {0, 1, true, 1, 0},  {1, 2, true, 2, 1},  {2, 2, false, 2, 2},
	        {5, 3, false, 3, 3}, {2, 10, true, 3, 2},
	};
	for (Case const &c : cases) {
		Flaky op{c.failures};
		if (c.succeeds)
			EXPECT_EQ(op.retry(c.attempts), 7);
		else
			EXPECT_THROW(op.retry(c.attempts), Failure);
		EXPECT_EQ(op.runs, c.runs) << c.failures << "/" << c.attempts;
		EXPECT_EQ(op.handled, c.handled) << c.failures << "/" << c.attempts;
	}
}

TEST(Retry, all_ones_means_no_limit)
{
	Flaky op{100000};
	// The 100000 failures are followed by one successful run.
	EXPECT_EQ(op.retry(0xFFFFFFFFu), 7);
	EXPECT_EQ(op.runs, 100001u);
	EXPECT_EQ(op.handled, 100000u);
}

TEST(Retry, other_exceptions_pass_without_the_handler)
{
	unsigned handled = 0;
	EXPECT_THROW(Orvane::retry<Failure>([]() -> int { throw Other(); }, [&] { handled++; }),
	             Other);
	EXPECT_EQ(handled, 0u);
}
