/*
 * The errno that a C boundary answers for the exception in flight. Every
 * place where a C function (the backend's entry points and its C start,
 * the mode-setting functions, the C library facade) stops the exceptions
 * of the C++ beneath it names the number through errno_in_flight, called
 * inside its catch handler:
 *
 *   - an Errno_failure: the errno it carries;
 *   - std::bad_alloc, or one of the types Memory (the quota and allocator
 *     exceptions that the boundary's layer knows): ENOMEM;
 *   - anything else: 'otherwise', the boundary's own number for a fault
 *     that no handler beneath it answered.
 *
 * C++ only; raises nothing.
 */
#ifndef ORVANE_ERRNO_IN_FLIGHT_H
#define ORVANE_ERRNO_IN_FLIGHT_H

#include <cerrno>
#include <new>

namespace Orvane
{

/* An exception that names the errno it is to be answered with. */
struct Errno_failure {
	int error;
};

namespace Errno_in_flight_detail
{

template <typename... Memory> struct Exhausted;

template <> struct Exhausted<> {
	static int of_current(int otherwise) noexcept { return otherwise; }
};

template <typename First, typename... Rest> struct Exhausted<First, Rest...> {
	static int of_current(int otherwise) noexcept
	{
		try {
			throw;
		} catch (First const &) {
			return ENOMEM;
		} catch (...) {
			return Exhausted<Rest...>::of_current(otherwise);
		}
	}
};

} // namespace Errno_in_flight_detail

/* Only inside a catch handler (there is an exception in flight). */
template <typename... Memory> int errno_in_flight(int otherwise) noexcept
{
	try {
		throw;
	} catch (Errno_failure const &failure) {
		return failure.error;
	} catch (std::bad_alloc const &) {
		return ENOMEM;
	} catch (...) {
		return Errno_in_flight_detail::Exhausted<Memory...>::of_current(otherwise);
	}
}

} // namespace Orvane

#endif
