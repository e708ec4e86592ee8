/* Global allocation that fails on request: the n-th allocation after
 * arming (and with onwards every later one) throws std::bad_alloc; the
 * nothrow forms return null. */
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace
{

thread_local long countdown = 0; /* 0: disarmed */
thread_local bool failing_onwards = false;
thread_local bool failed = false;
thread_local unsigned long allocations = 0;

bool fail_now()
{
	allocations++;
	if (countdown <= 0)
		return false;
	if (--countdown > 0)
		return false;
	if (failing_onwards)
		countdown = 1; /* the next one fails too */
	failed = true;
	return true;
}

void *allocate(std::size_t size)
{
	if (fail_now())
		return nullptr;
	return std::malloc(size ? size : 1);
}

} // namespace

namespace Failing_new
{

void arm(long nth, bool onwards)
{
	countdown = nth;
	failing_onwards = onwards;
	failed = false;
}

bool disarm()
{
	countdown = 0;
	failing_onwards = false;
	return failed;
}

unsigned long count()
{
	return allocations;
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
