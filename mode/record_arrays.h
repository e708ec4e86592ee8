/*
 * The typed description of a record's reply arrays. One Array names, by
 * member pointers, the count and the address of a reply array in the request
 * record and the count and the array of the result record that receive its
 * copy; the element type is that of the result's array. Several arrays may
 * share one count. A getter's description is a tuple of them, and serves the
 * sizing loop (sizing_loop.h), the copies and the release of the result.
 */
#ifndef ZIL_MODE_RECORD_ARRAYS_H
#define ZIL_MODE_RECORD_ARRAYS_H

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "block.h"
#include "zil_core.h"

namespace Zil::Mode
{

template <class Request, class Result, class Element, class Count> struct Array {
	using element = Element;

	std::uint32_t Request::*count;
	std::uint64_t Request::*address;
	Count Result::*result_count;
	Element *Result::*result;
};

template <class Request, class Result, class Element, class Count>
Array(std::uint32_t Request::*, std::uint64_t Request::*, Count Result::*, Element *Result::*)
        -> Array<Request, Result, Element, Count>;

/* The arrays prepared for one request, one block per Array. */
template <class... A> using Blocks = std::tuple<Owned_array<typename A::element>...>;

/* Calls f(array, block) for each array of a description and its block, in
 * the order of the description. */
template <class... A, class B, class F>
void for_each_array(std::tuple<A...> const &arrays, B &blocks, F &&f)
{
	[&]<std::size_t... I>(std::index_sequence<I...>)
	{
		(f(std::get<I>(arrays), std::get<I>(blocks)), ...);
	}
	(std::index_sequence_for<A...>{});
}

/* Fills the result's counts from the reply and its arrays with copies of the
 * blocks by the copy rule, with the completeness check: Failure ENOMEM when
 * an array with a non-zero count gets no copy. What was copied belongs to
 * the result, whose owner releases it. */
template <class Result, class Request, class... A>
void copy_arrays(Result &result, Request const &reply, std::tuple<A...> const &arrays,
                 Blocks<A...> const &blocks)
{
	for_each_array(arrays, blocks, [&](auto const &a, auto const &block) {
		std::uint32_t count = reply.*(a.count);
		result.*(a.result_count) =
		        static_cast<std::remove_reference_t<decltype(result.*(a.result_count))>>(
		                count);
		result.*(a.result) = copy(block.get(), count).release();
	});
}

/* Releases the arrays of a result and the result; null is ignored. */
template <class Result, class... A>
void release(Result *result, std::tuple<A...> const &arrays) noexcept
{
	if (!result)
		return;
	std::apply([result](auto const &...a) { (zilFree(result->*(a.result)), ...); }, arrays);
	zilFree(result);
}

} // namespace Zil::Mode

#endif
