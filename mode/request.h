/*
 * Issuing the request records of the mode-setting functions: the status
 * form of a request (core's zil_status: the result when not negative, else
 * the negated errno), a request whose failure ends the call, the getter of
 * one request, and the 64-bit addresses that records carry for arrays.
 */
#ifndef ZIL_MODE_REQUEST_H
#define ZIL_MODE_REQUEST_H

#include <cerrno>
#include <cstdint>

#include "../core/request.h"
#include "block.h"
#include "failure.h"
#include "zil_core.h"

namespace Zil::Mode
{

/* The address of an array as records carry it (0 for null). */
inline std::uint64_t address(void const *array) noexcept
{
	return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(array));
}

template <class Record> int status_request(int fd, unsigned long code, Record &record) noexcept
{
	return zil_status(zilIoctl(fd, code, &record));
}

/* Issues a request of a getter; a result other than 0 is a Failure with the
 * request's errno. */
template <class Record> void issue(int fd, unsigned long code, Record &record)
{
	if (zilIoctl(fd, code, &record) != 0)
		fail(errno);
}

/* A getter of one request: the record as given is issued once, and a new
 * Result is filled from the reply; null with errno when the request or the
 * allocation fails. */
template <class Result, class Request, class Fill>
Result *reply_record(int fd, unsigned long code, Request rec, Fill &&fill) noexcept
{
	return guarded(
	        [&] {
		        issue(fd, code, rec);
		        auto result = record<Result>();
		        fill(*result, rec);
		        return result.release();
	        },
	        static_cast<Result *>(nullptr));
}

} // namespace Zil::Mode

#endif
