/*
 * The one translation of exceptions into errno at the C boundaries, and the
 * C library facade's guard that uses it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "host/libc/libc_guard.h"
#include "orvane/errno_in_flight.h"

namespace
{

struct Quota_gone {
};
struct Budget_gone {
};
// Not among the memory types passed to the translation, so it must get the fallback errno.
struct Stranger {
};

struct Case {
	std::string what;
	// Each case throws by itself, so that the translation runs while the exception is being
	// handled.
	std::function<void()> raise;
	int error; /* of errno_in_flight<Quota_gone, Budget_gone>(EINVAL) */
};

std::vector<Case> cases()
{
	return {
	        {"a failure naming its errno", [] { throw Orvane::Errno_failure{EBUSY}; }, EBUSY},
	        {"a failed allocation", [] { throw std::bad_alloc(); }, ENOMEM},
	        {"a failed array allocation", [] { throw std::bad_array_new_length(); }, ENOMEM},
	        {"the first memory type", [] { throw Quota_gone(); }, ENOMEM},
	        {"the second memory type", [] { throw Budget_gone(); }, ENOMEM},
	        {"a type the boundary does not know", [] { throw Stranger(); }, EINVAL},
	        {"a standard exception", [] { throw std::runtime_error("x"); }, EINVAL},
	        {"a plain number", [] { throw 5; }, EINVAL},
	};
}

int translated(std::function<void()> const &raise, int (*of)(int), int otherwise)
{
	try {
		raise();
	} catch (...) {
		// The translation takes no exception argument and has to be called inside the handler,
		// where the exception is still current.
		return of(otherwise);
	}
	// Reached when nothing was thrown; no errno is negative, so such a case cannot pass by
	// accident.
	return -1;
}

} // namespace

TEST(Errno_in_flight, names_the_errno_of_each_kind_of_exception)
{
	for (Case const &c : cases()) {
		EXPECT_EQ(translated(c.raise, Orvane::errno_in_flight<Quota_gone, Budget_gone>, EINVAL),
		          c.error)
		        << c.what;
	}
}

TEST(Errno_in_flight, without_memory_types_only_a_failed_allocation_is_ENOMEM)
{
	// The same exception that gives ENOMEM when its type is listed falls back to EIO here, with an
	// empty list.
	EXPECT_EQ(translated([] { throw Quota_gone(); }, Orvane::errno_in_flight<>, EIO), EIO);
	EXPECT_EQ(translated([] { throw std::bad_alloc(); }, Orvane::errno_in_flight<>, EIO), ENOMEM);
	EXPECT_EQ(translated([] { throw Orvane::Errno_failure{EACCES}; }, Orvane::errno_in_flight<>,
	                     EIO),
	          EACCES);
}

/* Every facade call runs through the guard: whatever its body raises, the
 * call returns its failure result with a definite errno. */
TEST(Libc_guard, any_exception_gives_the_failure_result_with_a_definite_errno)
{
	struct Guarded {
		std::string what;
		std::function<int()> body;
		int error;
	};
	// The lambdas spell out their return type, since a body that only throws would be deduced as
	// void.
	Guarded const guarded[] = {
	        {"a failed allocation", []() -> int { throw std::bad_alloc(); }, ENOMEM},
	        {"a failure naming its errno",
	         []() -> int { throw Orvane::Errno_failure{ENOTDIR}; }, ENOTDIR},
	        {"a standard exception", []() -> int { throw std::logic_error("x"); }, EIO},
	        {"anything else", []() -> int { throw Stranger(); }, EIO},
	};
	for (Guarded const &g : guarded) {
		// Cleared for each case, so a value left by the previous one cannot satisfy the check.
		errno = 0;
		EXPECT_EQ(Orvane::Host::libc_guarded(-1, g.body), -1) << g.what;
		EXPECT_EQ(errno, g.error) << g.what;
	}
	errno = 0;
	// Success passes the body's own result through and leaves errno at 0.
	EXPECT_EQ(Orvane::Host::libc_guarded(-1, [] { return 7; }), 7);
	EXPECT_EQ(errno, 0);
}
