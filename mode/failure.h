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

namespace Zil::Mode
{

struct Failure {
	int error;
};

[[noreturn]] inline void fail(int error)
{
	throw Failure{error};
}

/* Runs the body of an exported function: its result, or fallback with errno
 * set to the error of the failure. No exception leaves. */
template <class Body>
std::invoke_result_t<Body &> guarded(Body &&body, std::invoke_result_t<Body &> fallback) noexcept
{
	try {
		return body();
	} catch (Failure const &failure) {
		errno = failure.error;
	} catch (...) {
		errno = ENOMEM;
	}
	return fallback;
}

} // namespace Zil::Mode

#endif
