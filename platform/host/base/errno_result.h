/*
 * The C library's way of failing: errno set, -1 returned.
 */
#ifndef ORVANE_HOST_ERRNO_RESULT_H
#define ORVANE_HOST_ERRNO_RESULT_H

#include <cerrno>

namespace Orvane::Host
{

inline int fail_with(int error)
{
	errno = error;
	return -1;
}

} // namespace Orvane::Host

#endif
