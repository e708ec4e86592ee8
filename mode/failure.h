/*
 * How a mode-setting function fails inside: a failed request or allocation
 * throws a Failure that carries its errno, the owners of everything the call
 * allocated release it while the Failure unwinds, and the exported function
 * answers it through guarded as its C interface says (a null pointer or a
 * status), errno holding the failure's number.
 */
#ifndef ZIL_MODE_FAILURE_H
#define ZIL_MODE_FAILURE_H

#include <cerrno>
#include <type_traits>

#include "orvane/errno_in_flight.h"

namespace Zil::Mode
{

using Failure = Orvane::Errno_failure;

[[noreturn]] inline void fail(int error)
{
	throw Failure{error};
}

/* Runs the body of an exported function: its result, or fallback with errno
 * set to the error of the failure (ENOMEM for a failed allocation, the only
 * other exception of these functions). No exception leaves. */
template <class Body>
std::invoke_result_t<Body &> guarded(Body &&body, std::invoke_result_t<Body &> fallback) noexcept
{
	try {
		return body();
	} catch (...) {
		errno = Orvane::errno_in_flight(ENOMEM);
	}
	return fallback;
}

} // namespace Zil::Mode

#endif
