/*
 * The facade's functions have C linkage: nothing may be thrown through
 * them. Each runs its body through libc_guarded, which turns an allocation
 * failure inside into the C library's answer, the failure result with
 * errno ENOMEM. The bodies hold what they acquire in owners (descriptors,
 * directory records) and undo what they made, so a failed call leaves
 * nothing behind.
 */
#ifndef ORVANE_HOST_LIBC_GUARD_H
#define ORVANE_HOST_LIBC_GUARD_H

#include <cerrno>
#include <new>

namespace Orvane::Host
{

template <typename R, typename FN> R libc_guarded(R failure, FN const &body) noexcept
{
	try {
		return body();
	} catch (std::bad_alloc const &) {
		errno = ENOMEM;
		return failure;
	}
}

} // namespace Orvane::Host

#endif
