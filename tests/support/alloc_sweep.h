/*
 * Allocation-failure sweep over a call of the C library:
 *
 *   EXPECT_EQ(Zil::Test::sweep_allocations([] {
 *           zilVersion *v = zilGetVersion(fd);
 *           zilFreeVersion(v);
 *           return v != nullptr;
 *   }), 5u);
 *
 * The call makes its allocations through zilMalloc, releases whatever it got
 * and tells whether it succeeded. The sweep runs it once with nothing failing
 * and counts its allocations (n, the result); then, for each k of 1 ... n,
 * it runs it with the k-th allocation failing once, and with the k-th and
 * every later one failing, and checks after each run that
 *
 *   - the call reported failure, with errno ENOMEM,
 *   - every block allocated during the run has been released,
 *   - and that the call then succeeds again, with n allocations.
 *
 * A call that takes an Alloc_failure learns which allocation fails in the
 * run (nth 0: none), so that it can check the failure result it documents.
 * Alloc_sweep::failing limits the sweep to the first allocations when later
 * ones only leave a part of the result empty; Alloc_sweep::error names
 * another errno (0: not checked) for calls that report the failure so.
 */
#ifndef ZIL_TEST_ALLOC_SWEEP_H
#define ZIL_TEST_ALLOC_SWEEP_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <type_traits>

#include "util/alloc.h"

namespace Zil::Test
{

struct Alloc_failure {
	unsigned long nth = 0; /* the allocation of the run that fails, from 1; 0: none */
	bool onwards = false;  /* every later allocation of the run fails as well */
};

struct Alloc_sweep {
	unsigned long failing = 0; /* only the first this many fail the call; 0: all */
	int error = ENOMEM;        /* errno after a failed call; 0: not checked */
};

namespace Alloc_sweep_detail
{

using Swept_call = std::function<bool(Alloc_failure const &)>;

struct Run {
	bool succeeded;
	int error;
	unsigned long allocations;
};

/* Cancels the armed failure however the run ends. */
struct Disarm {
	~Disarm() { zil_alloc_fail_nth(0); }
};

inline Run run(Swept_call const &call, Alloc_failure const &failure)
{
	unsigned long const live = zil_alloc_live();
	unsigned long const before = zil_alloc_count();
	Run r{};
	{
		Disarm disarm;
		if (failure.nth)
			(failure.onwards ? zil_alloc_fail_from : zil_alloc_fail_nth)(failure.nth);
		errno = 0;
		r.succeeded = call(failure);
		r.error = errno;
	}
	r.allocations = zil_alloc_count() - before;
	EXPECT_EQ(static_cast<long>(zil_alloc_live() - live), 0) << "blocks left allocated";
	return r;
}

inline unsigned long sweep(Swept_call const &call, Alloc_sweep const &options)
{
	Run const clean = run(call, {});
	EXPECT_TRUE(clean.succeeded) << "the call fails with nothing failing";
	if (!clean.succeeded)
		return clean.allocations;
	unsigned long const n = clean.allocations;
	unsigned long const last = options.failing ? std::min(options.failing, n) : n;
	for (unsigned long k = 1; k <= last; k++) {
		for (bool onwards : {false, true}) {
			SCOPED_TRACE(testing::Message()
			             << "allocation " << k << " of " << n << " failing "
			             << (onwards ? "from then on" : "once"));
			Run const failed = run(call, {k, onwards});
			EXPECT_FALSE(failed.succeeded) << "the call hides the failed allocation";
			if (!failed.succeeded && options.error) {
				EXPECT_EQ(failed.error, options.error) << "errno after the failure";
			}
			EXPECT_GE(failed.allocations, k) << "the failing allocation was not made";

			Run const again = run(call, {});
			EXPECT_TRUE(again.succeeded)
			        << "the call fails after the failure has passed";
			EXPECT_EQ(again.allocations, n);
		}
	}
	return n;
}

} // namespace Alloc_sweep_detail

/* Runs the sweep over call (bool() or bool(Alloc_failure const &)) and
 * returns the number of allocations it makes when nothing fails. */
template <typename F> unsigned long sweep_allocations(F &&call, Alloc_sweep const &options = {})
{
	if constexpr (std::is_invocable_r_v<bool, F &, Alloc_failure const &>)
		return Alloc_sweep_detail::sweep(
		        [&call](Alloc_failure const &failure) { return call(failure); }, options);
	else
		return Alloc_sweep_detail::sweep([&call](Alloc_failure const &) { return call(); },
		                                 options);
}

} // namespace Zil::Test

#endif
