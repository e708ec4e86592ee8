/*
 * Allocation-failure sweep over a call of the C library: the fault sweep
 * (fault_sweep.h) over zilMalloc's allocations.
 *
 *   EXPECT_EQ(Zil::Test::sweep_allocations([] {
 *           zilVersion *v = zilGetVersion(fd);
 *           zilFreeVersion(v);
 *           return v != nullptr;
 *   }), 5u);
 *
 * The call makes its allocations through zilMalloc, releases whatever it got
 * and tells whether it succeeded. Each allocation fails once and from then
 * on; after each run the call reported failure with errno ENOMEM, every
 * block allocated during the run has been released, and the call then
 * succeeds again with as many allocations as before.
 *
 * A call that takes an Alloc_failure learns which allocation fails in the
 * run (nth 0: none), so that it can check the failure result it documents.
 * Alloc_sweep::failing limits the sweep to the first allocations when later
 * ones only leave a part of the result empty; Alloc_sweep::error names
 * another errno (0: not checked) for calls that report the failure so.
 */
#ifndef ZIL_TEST_ALLOC_SWEEP_H
#define ZIL_TEST_ALLOC_SWEEP_H

#include "support/fault_sweep.h"
#include "util/alloc.h"

namespace Zil::Test
{

/* zilMalloc's allocations; it holds the blocks not yet released. */
class Alloc_seam : public Fault_seam
{
public:
	std::string event() const override { return "allocation"; }
	unsigned long count() override { return zil_alloc_count(); }
	void arm(unsigned long nth, bool onwards) override
	{
		(onwards ? zil_alloc_fail_from : zil_alloc_fail_nth)(nth);
	}
	void disarm() override { zil_alloc_fail_nth(0); }
	bool holds_count() const override { return true; }
	long held() override { return static_cast<long>(zil_alloc_live()); }
};

using Alloc_failure = Fault;

struct Alloc_sweep {
	unsigned long failing = 0; /* only the first this many fail the call; 0: all */
	int error = ENOMEM;        /* errno after a failed call; 0: not checked */
};

/* Runs the sweep over call (bool() or bool(Alloc_failure const &)) and
 * returns the number of allocations it makes when nothing fails. */
template <typename F> unsigned long sweep_allocations(F &&call, Alloc_sweep const &options = {})
{
	Alloc_seam seam;
	Fault_sweep sweep;
	sweep.failing = options.failing;
	sweep.error = options.error;
	return sweep_faults(seam, std::forward<F>(call), sweep);
}

} // namespace Zil::Test

#endif
