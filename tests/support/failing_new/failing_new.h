/*
 * Global allocation functions that fail on request, for the test programs
 * that link them (the object library zil_test_failing_new): operator new
 * throws std::bad_alloc, its nothrow forms return null. Armed per thread.
 * New_seam is the fault sweep's seam over them (fault_sweep.h).
 */
#ifndef ZIL_TEST_FAILING_NEW_H
#define ZIL_TEST_FAILING_NEW_H

#include <string>

#include "support/fault_sweep.h"

namespace Failing_new
{

/* The nth allocation of this thread from now on fails (nth >= 1); with
 * onwards every later one as well. */
void arm(long nth, bool onwards = false);

/* Stops failing; whether an allocation failed since arm. */
bool disarm();

/* Allocations this thread has asked for so far, failed ones included. */
unsigned long count();

} // namespace Failing_new

namespace Zil::Test
{

/* The allocations of operator new (and of what draws on it) in the
 * calling thread. */
class New_seam : public Fault_seam
{
public:
	std::string event() const override { return "allocation"; }
	unsigned long count() override { return Failing_new::count(); }
	void arm(unsigned long nth, bool onwards) override { Failing_new::arm(long(nth), onwards); }
	void disarm() override { Failing_new::disarm(); }
};

} // namespace Zil::Test

#endif
