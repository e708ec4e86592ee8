/*
 * The facade's functions have C linkage: nothing may be thrown through
 * them. Each runs its body through libc_guarded, which turns any exception
 * inside into the C library's answer, the failure result with a definite
 * errno: ENOMEM for an allocation failure, EIO for anything else. The bodies hold what they acquire in owners (descriptors,
 * directory records) and undo what they made, so a failed call leaves
 * nothing behind.
 */
#ifndef ORVANE_HOST_LIBC_GUARD_H
#define ORVANE_HOST_LIBC_GUARD_H

#include <cerrno>

#include "orvane/errno_in_flight.h"

namespace Orvane::Host
{

template <typename R, typename FN> R libc_guarded(R failure, FN const &body) noexcept
{
	try {
		return body();
	} catch (...) {
		errno = errno_in_flight(EIO);
		return failure;
	}
}

} // namespace Orvane::Host

#endif
