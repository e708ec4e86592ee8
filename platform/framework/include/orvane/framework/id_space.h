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
 * Unknown_id; find(id) answers the object of that id or null, for callers
 * to whom a miss is an ordinary answer (the mutex is held for the lookup
 * only; the caller keeps the object alive); for_each visits all objects
 * in ascending id order; apply_any calls fn with some object and tells
 * whether there was one; with_mutex runs fn() with the mutex held, for a
 * lookup or walk of what goes beside the space (an index of its elements,
 * a set that names them). The mutex is held while fn runs: fn must not add,
 * remove or look up elements of the same space (other spaces are fine). Lookups,
 * insertions and removals take one step per 6 bits of the largest id in
 * use (Id_radix_tree).
 *
 * Destroying a space that still holds elements logs the error line
 * "ID space not empty at destruction time"; the elements are left detached.
 */
#ifndef ORVANE_FRAMEWORK_ID_SPACE_H
#define ORVANE_FRAMEWORK_ID_SPACE_H

#include <cstdint>
#include <optional>

#include "orvane/exception.h"
#include "orvane/framework/id_radix_tree.h"
#include "orvane/framework/mutex.h"
#include "orvane/log.h"

namespace Orvane
{

template <typename T> class Id_space
{
public:
	struct Id {
		std::uint64_t value;
	};

	struct Unknown_id : Exception {
	};
	struct Conflicting_id : Exception {
	};
	struct Out_of_ids : Exception {
	};

	/*
	 * Membership of one object. Element(obj, space) takes the first free
	 * id, Element(obj, space, id) the given one (an id above the limit
	 * raises Out_of_ids).
	 */
	class Element
	{
		friend class Id_space;

		T &_obj;
		Id_space *_space;
		Id _id{0};

	public:
		Element(T &obj, Id_space &space) : _obj(obj), _space(&space)
		{
			space._insert(*this);
		}

		Element(T &obj, Id_space &space, Id id) : _obj(obj), _space(&space)
		{
			space._insert(*this, id);
		}

		~Element()
		{
			if (_space)
				_space->_remove(*this);
		}

		Element(Element const &) = delete;
		Element &operator=(Element const &) = delete;

		Id id() const { return _id; }
		T &object() const { return _obj; }
	};
	static_assert(sizeof(Element) == sizeof(void *) * 2 + sizeof(Id));

	/* id_limit: the largest id the space hands out or accepts. */
	explicit Id_space(std::uint64_t id_limit = ~std::uint64_t(0)) : _id_limit(id_limit) {}
	~Id_space();

	Id_space(Id_space const &) = delete;
	Id_space &operator=(Id_space const &) = delete;

	template <typename ARG = T, typename FN>
	auto apply(Id id, FN &&fn) -> decltype(fn(static_cast<ARG &>(*static_cast<T *>(nullptr))));

	template <typename ARG = T> ARG *find(Id id);

	template <typename ARG = T, typename FN> void for_each(FN &&fn);

	template <typename ARG = T, typename FN> bool apply_any(FN &&fn);

	template <typename FN> auto with_mutex(FN &&fn) -> decltype(fn());

	bool empty();
	std::uint64_t count();

	/* Around fork: holds the space's mutex before it and frees it after
	 * it, in the parent and in the child, so that neither finds it held
	 * by a thread it does not have. */
	void fork_hold() { _mutex.acquire(); }
	void fork_release() { _mutex.release(); }

private:
	Mutex _mutex{};
	Id_radix_tree _tree{}; /* of Element pointers */
	std::uint64_t const _id_limit;
	std::uint64_t _next = 0; /* the last id handed out; the search starts here */

	Element *_find(std::uint64_t id) const { return static_cast<Element *>(_tree.find(id)); }

	void _insert(Element &e);
	void _insert(Element &e, Id id);
	void _remove(Element &e);
};

template <typename T> Id_space<T>::~Id_space()
{
	Mutex::Guard guard(_mutex);
	if (_tree.count() == 0)
		return;
	error("ID space not empty at destruction time");
	_tree.for_each([](void *e) { static_cast<Element *>(e)->_space = nullptr; });
	_tree.clear();
}

template <typename T> void Id_space<T>::_insert(Element &e)
{
	Mutex::Guard guard(_mutex);
	std::optional<std::uint64_t> id = _tree.first_free(_next);
	if (!id || *id > _id_limit)
		id = _tree.first_free(0);
	if (!id || *id > _id_limit)
		throw Out_of_ids();
	e._id = Id{*id};
	_tree.insert(*id, &e);
	_next = *id;
}

template <typename T> void Id_space<T>::_insert(Element &e, Id id)
{
	Mutex::Guard guard(_mutex);
	if (id.value > _id_limit)
		throw Out_of_ids();
	if (!_tree.insert(id.value, &e))
		throw Conflicting_id();
	e._id = id;
}

template <typename T> void Id_space<T>::_remove(Element &e)
{
	Mutex::Guard guard(_mutex);
	_tree.remove(e._id.value);
	e._space = nullptr;
}

template <typename T>
template <typename ARG, typename FN>
auto Id_space<T>::apply(Id id, FN &&fn)
        -> decltype(fn(static_cast<ARG &>(*static_cast<T *>(nullptr))))
{
	Mutex::Guard guard(_mutex);
	Element *e = _find(id.value);
	if (!e)
		throw Unknown_id();
	return fn(static_cast<ARG &>(e->_obj));
}

template <typename T> template <typename ARG> ARG *Id_space<T>::find(Id id)
{
	Mutex::Guard guard(_mutex);
	Element *e = _find(id.value);
	return e ? &static_cast<ARG &>(e->_obj) : nullptr;
}

template <typename T> template <typename ARG, typename FN> void Id_space<T>::for_each(FN &&fn)
{
	Mutex::Guard guard(_mutex);
	_tree.for_each([&](void *e) { fn(static_cast<ARG &>(static_cast<Element *>(e)->_obj)); });
}

template <typename T> template <typename ARG, typename FN> bool Id_space<T>::apply_any(FN &&fn)
{
	Mutex::Guard guard(_mutex);
	Element *e = static_cast<Element *>(_tree.first());
	if (!e)
		return false;
	fn(static_cast<ARG &>(e->_obj));
	return true;
}

template <typename T>
template <typename FN>
auto Id_space<T>::with_mutex(FN &&fn) -> decltype(fn())
{
	Mutex::Guard guard(_mutex);
	return fn();
}

template <typename T> bool Id_space<T>::empty()
{
	Mutex::Guard guard(_mutex);
	return _tree.count() == 0;
}

template <typename T> std::uint64_t Id_space<T>::count()
{
	Mutex::Guard guard(_mutex);
	return _tree.count();
}

} // namespace Orvane

#endif
