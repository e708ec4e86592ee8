/*
 * The sizing loop of the getters whose reply arrays are sized by the
 * device. Counts cannot be foreseen and may grow between two requests: a
 * count-only request, arrays prepared for the counts it replied, the request
 * again with them, and again until one reply has no count above the one its
 * arrays were prepared for (unsigned comparison). There is no limit on the
 * attempts.
 *
 * Two ways to go on after a reply that grew:
 *   Requery::full        again the count-only request, from the initial record;
 *   Requery::from_reply  prepare again from the counts of the reply that grew
 *                        (the connector loop).
 *
 * A count of 0 passes a null address, or, for the array that a Spare names,
 * a count of 1 with the spare element (never part of the prepared blocks).
 */
#ifndef ZIL_MODE_SIZING_LOOP_H
#define ZIL_MODE_SIZING_LOOP_H

#include <array>
#include <cstdint>
#include <memory>
#include <tuple>

#include "record_arrays.h"
#include "request.h"

namespace Zil::Mode
{

enum class Requery { full, from_reply };

template <class Request> struct Spare {
	std::uint64_t Request::*address = nullptr;
	void *element = nullptr;
};

/* The reply that fitted and the arrays it was prepared with. */
template <class Request, class... A> struct Sized_reply {
	Request record;
	Blocks<A...> blocks;
};

template <class Request, class... A>
std::array<std::uint32_t, sizeof...(A)> counts_of(Request const &record,
                                                  std::tuple<A...> const &arrays)
{
	return std::apply(
	        [&](auto const &...a) {
		        return std::array<std::uint32_t, sizeof...(A)>{record.*(a.count)...};
	        },
	        arrays);
}

/* Prepares a block for each count and stores counts and addresses in the
 * record. */
template <class Request, class... A>
void prepare(Sized_reply<Request, A...> &reply, std::tuple<A...> const &arrays,
             std::array<std::uint32_t, sizeof...(A)> const &want, Spare<Request> const &spare)
{
	std::size_t i = 0;
	for_each_array(arrays, reply.blocks, [&](auto const &a, auto &block) {
		std::uint32_t count = want[i++];
		block = array<typename std::remove_reference_t<decltype(a)>::element>(count);
		void const *at = block.get();
		if (count == 0 && spare.element && a.address == spare.address) {
			count = 1;
			at = spare.element;
		}
		reply.record.*(a.count) = count;
		reply.record.*(a.address) = address(at);
	});
}

template <class Request, class... A>
Sized_reply<Request, A...> sized_reply(int fd, unsigned long code, Request const &initial,
                                       std::tuple<A...> const &arrays, Requery how,
                                       Spare<Request> const &spare = {})
{
	Sized_reply<Request, A...> reply{initial, {}};
	issue(fd, code, reply.record);
	for (;;) {
		auto const want = counts_of(reply.record, arrays);
		prepare(reply, arrays, want, spare);
		issue(fd, code, reply.record);
		auto const got = counts_of(reply.record, arrays);
		bool grew = false;
		for (std::size_t i = 0; i < want.size(); i++)
			grew = grew || got[i] > want[i];
		if (!grew)
			return reply;
		reply.blocks = {};
		if (how == Requery::full) {
			reply.record = initial;
			issue(fd, code, reply.record);
		}
	}
}

/* A getter over the sizing loop: from the reply that fitted, a new Result
 * with the scalar fields that fill sets and the copies of its arrays (with
 * the completeness check); null with errno when a request or an allocation
 * fails, with everything released. */
template <class Result, class Request, class... A, class Fill>
Result *sized_get(int fd, unsigned long code, Request const &initial,
                  std::tuple<A...> const &arrays, Requery how, Fill &&fill,
                  Spare<Request> const &spare = {}) noexcept
{
	return guarded(
	        [&] {
		        auto reply = sized_reply(fd, code, initial, arrays, how, spare);
		        auto owner = [&arrays](Result *result) { release(result, arrays); };
		        std::unique_ptr<Result, decltype(owner)> result(
		                static_cast<Result *>(record<Result>().release()), owner);
		        fill(*result, reply.record);
		        copy_arrays(*result, reply.record, arrays, reply.blocks);
		        return result.release();
	        },
	        static_cast<Result *>(nullptr));
}

} // namespace Zil::Mode

#endif
