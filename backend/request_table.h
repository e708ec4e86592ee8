/*
 * Request tables: a dispatcher lists each request it serves once, with the
 * handler that serves it. The handler's own parameter tells which record
 * the untyped request argument points to.
 */
#ifndef ZIL_BACKEND_REQUEST_TABLE_H
#define ZIL_BACKEND_REQUEST_TABLE_H

#include <cstddef>

#include "call.h"

namespace Zil
{

/* One served request: its number and the handler on the untyped argument;
 * return_address is the code that made the request, for log lines. */
struct Request {
	unsigned number;
	int (*serve)(Call &call, void *arg, void const *return_address);
};

namespace Request_adapter
{

inline int invoke(Call &call, int (Call::*handler)(), void *, void const *)
{
	return (call.*handler)();
}

template <typename RECORD>
int invoke(Call &call, int (Call::*handler)(RECORD *), void *arg, void const *)
{
	return (call.*handler)(static_cast<RECORD *>(arg));
}

template <typename RECORD>
int invoke(Call &call, int (Call::*handler)(RECORD *, void const *), void *arg,
           void const *return_address)
{
	return (call.*handler)(static_cast<RECORD *>(arg), return_address);
}

} // namespace Request_adapter

/* The member handler HANDLER as a table entry's serve function. */
template <auto HANDLER> int handler(Call &call, void *arg, void const *return_address)
{
	return Request_adapter::invoke(call, HANDLER, arg, return_address);
}

/* Serve function of a request that is accepted without doing anything. */
inline int accepted(Call &, void *, void const *)
{
	return 0;
}

/* The entry of 'table' for request 'number', or null when not served. */
template <std::size_t N> Request const *find_request(Request const (&table)[N], unsigned number)
{
	for (Request const &request : table)
		if (request.number == number)
			return &request;
	return nullptr;
}

} // namespace Zil

#endif
