/* Global allocation that fails on request: the n-th allocation after
 * arming throws std::bad_alloc (nothrow forms return null). */
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace
{

// Kept per thread, so arming leaves the allocations of other threads alone.
thread_local long countdown = 0; /* 0: disarmed */
thread_local bool failed = false;

bool fail_now()
{
	// The failure brings countdown to 0, so later allocations succeed again without a disarm.
	if (countdown <= 0)
		return false;
	// After arm(3) the count goes to 2, to 1 and to 0, and the third allocation fails.
	if (--countdown > 0)
		return false;
	failed = true;
	return true;
}

void *allocate(std::size_t size)
{
	if (fail_now())
		return nullptr;
	// malloc(0) may return null, which operator new would take for a failed allocation.
	return std::malloc(size ? size : 1);
}

} // namespace

namespace Failing_new
{

void arm(long nth)
{
	countdown = nth;
	failed = false;
}

bool disarm()
{
	// Leaves failed as it is; arm clears it.
	countdown = 0;
	return failed;
}

} // namespace Failing_new

void *operator new(std::size_t size)
{
	void *p = allocate(size);
	if (!p)
		throw std::bad_alloc();
	return p;
}

void *operator new[](std::size_t size)
{
	return operator new(size);
}

void *operator new(std::size_t size, std::nothrow_t const &) noexcept
{
	return allocate(size);
}

void *operator new[](std::size_t size, std::nothrow_t const &) noexcept
{
	return allocate(size);
}

void operator delete(void *p) noexcept
{
	std::free(p);
}

void operator delete[](void *p) noexcept
{
	std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
	std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
	std::free(p);
}
