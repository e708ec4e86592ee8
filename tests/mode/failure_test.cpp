/*
 * guarded, the boundary of every mode-setting function whose body throws:
 * the body's result, or the fallback with errno naming the failure.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <new>

#include "mode/failure.h"

using Zil::Mode::guarded;

TEST(Mode_guarded, a_body_that_runs_through_gives_its_result_and_leaves_errno)
{
	errno = EPERM;
	EXPECT_EQ(guarded([] { return 3; }, -1), 3);
	EXPECT_EQ(errno, EPERM);
}

TEST(Mode_guarded, each_failure_gives_the_fallback_with_its_errno)
{
	struct Raised {
		char const *what;
		int (*body)();
		int error;
	};
	Raised const cases[] = {
	        {"a failed request", []() -> int { Zil::Mode::fail(EBUSY); }, EBUSY},
	        {"a failed allocation", []() -> int { throw std::bad_alloc(); }, ENOMEM},
	        {"anything else", []() -> int { throw 1; }, ENOMEM},
	};
	for (Raised const &r : cases) {
		errno = 0;
		EXPECT_EQ(guarded(r.body, -EINVAL), -EINVAL) << r.what;
		EXPECT_EQ(errno, r.error) << r.what;
		int *const none = nullptr;
		errno = 0;
		EXPECT_EQ(guarded([&r]() -> int * { r.body(); return nullptr; }, none), none) << r.what;
		EXPECT_EQ(errno, r.error) << r.what;
	}
}
