/*
 * Orvane::Id_space<T>: a registry of objects keyed by 64-bit ids, with its
 * own mutex.
 *
 * An object joins by constructing an Element member (with an explicit id, or
 * with the first id not in use searching upward from the last id handed out,
 * that id included; the search starts at 0 and wraps at the id limit) and
 * leaves when the element is destroyed. An explicit id in use raises
 * Conflicting_id; no free id raises Out_of_ids.
 *
 * apply(id, fn) calls fn(T &) with the object of that id or raises
 * Unknown_id; for_each visits all objects in ascending id order; apply_any
 * calls fn with some object and tells whether there was one. The mutex is
 * held while fn runs: fn must not add or remove elements of the same space
 * (other spaces are fine). Lookups and insertions are O(log n).
 *
 * Destroying a space that still holds elements logs the error line
 * "ID space not empty at destruction time"; the elements are left detached.
 */
#ifndef ORVANE_PLATFORM_ID_SPACE_H
#define ORVANE_PLATFORM_ID_SPACE_H

#include <cstdint>

#include "platform/exception.h"
#include "platform/log.h"
#include "platform/mutex.h"

namespace Orvane {

template <typename T>
class Id_space
{
public:
	struct Id
	{
		std::uint64_t value;
	};

	struct Unknown_id : Exception
	{};
	struct Conflicting_id : Exception
	{};
	struct Out_of_ids : Exception
	{};

	class Element;

	/* id_limit: the largest id the space hands out or accepts. */
	explicit Id_space(std::uint64_t id_limit = ~std::uint64_t(0));
	~Id_space();

	Id_space(Id_space const &) = delete;
	Id_space &operator=(Id_space const &) = delete;

	template <typename ARG = T, typename FN>
	auto apply(Id id, FN &&fn) -> decltype(fn(static_cast<ARG &>(*static_cast<T *>(nullptr))));

	template <typename ARG = T, typename FN>
	void for_each(FN &&fn);

	template <typename ARG = T, typename FN>
	bool apply_any(FN &&fn);

	bool empty();
	std::uint64_t count();
};

} // namespace Orvane

#endif
