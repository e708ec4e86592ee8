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
 * only; the caller keeps the object alive); for_each visits all objects in ascending id order; apply_any
 * calls fn with some object and tells whether there was one. The mutex is
 * held while fn runs: fn must not add or remove elements of the same space
 * (other spaces are fine). Lookups and insertions are O(log n).
 *
 * Destroying a space that still holds elements logs the error line
 * "ID space not empty at destruction time"; the elements are left detached.
 */
#ifndef ORVANE_FRAMEWORK_ID_SPACE_H
#define ORVANE_FRAMEWORK_ID_SPACE_H

#include <cstdint>
#include <optional>

#include "platform/exception.h"
#include "platform/framework/avl_tree.h"
#include "platform/framework/mutex.h"
#include "platform/log.h"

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
	class Element : public Avl_node<Element>
	{
		friend class Id_space;

		T &_obj;
		Id_space *_space;
		Id _id{0};

		/* aggregate of the subtree: smallest and largest id, count */
		std::uint64_t _min = 0, _max = 0, _count = 1;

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

	bool empty();
	std::uint64_t count();

private:
	struct Update {
		bool operator()(Element &e) const
		{
			Element const *l = e.avl_left(), *r = e.avl_right();
			std::uint64_t const min = l ? l->_min : e._id.value;
			std::uint64_t const max = r ? r->_max : e._id.value;
			std::uint64_t const count = 1 + (l ? l->_count : 0) + (r ? r->_count : 0);
			bool const changed = min != e._min || max != e._max || count != e._count;
			e._min = min;
			e._max = max;
			e._count = count;
			return changed;
		}
	};

	Mutex _mutex{};
	Avl_tree<Element, Update> _tree{};
	std::uint64_t const _id_limit;
	std::uint64_t _next = 0; /* the last id handed out; the search starts here */

	static bool _less(Element const &a, Element const &b) { return a._id.value < b._id.value; }

	Element *_find(std::uint64_t id) const;

	/* The smallest id >= x that the subtree does not use; none when the
	 * ids from x to the end of the number range are all taken. */
	static std::optional<std::uint64_t> _first_free(Element const *n, std::uint64_t x);

	void _insert(Element &e);
	void _insert(Element &e, Id id);
	void _remove(Element &e);
};

template <typename T> Id_space<T>::~Id_space()
{
	Mutex::Guard guard(_mutex);
	if (_tree.empty())
		return;
	error("ID space not empty at destruction time");
	_tree.for_each([](Element &e) { e._space = nullptr; });
	_tree.clear();
}

template <typename T> typename Id_space<T>::Element *Id_space<T>::_find(std::uint64_t id) const
{
	Element *at = _tree.root();
	while (at && at->_id.value != id)
		at = id < at->_id.value ? at->avl_left() : at->avl_right();
	return at;
}

template <typename T>
std::optional<std::uint64_t> Id_space<T>::_first_free(Element const *n, std::uint64_t x)
{
	while (n) {
		if (x < n->_min || x > n->_max)
			return x;
		if (n->_max - n->_min == n->_count - 1) {
			/* x lies in a subtree without gaps */
			if (n->_max == ~std::uint64_t(0))
				return std::nullopt;
			return n->_max + 1;
		}
		std::uint64_t const key = n->_id.value;
		if (x < key) {
			/* left ids are all below key, so the left answer exists */
			std::uint64_t const y = *_first_free(n->avl_left(), x);
			if (y < key)
				return y;
			x = y;
		}
		if (x == key) {
			if (key == ~std::uint64_t(0))
				return std::nullopt;
			x = key + 1;
		}
		n = n->avl_right();
	}
	return x;
}

template <typename T> void Id_space<T>::_insert(Element &e)
{
	Mutex::Guard guard(_mutex);
	std::optional<std::uint64_t> id = _first_free(_tree.root(), _next);
	if (!id || *id > _id_limit)
		id = _first_free(_tree.root(), 0);
	if (!id || *id > _id_limit)
		throw Out_of_ids();
	e._id = Id{*id};
	_tree.insert(e, _less);
	_next = *id;
}

template <typename T> void Id_space<T>::_insert(Element &e, Id id)
{
	Mutex::Guard guard(_mutex);
	if (id.value > _id_limit)
		throw Out_of_ids();
	if (_find(id.value))
		throw Conflicting_id();
	e._id = id;
	_tree.insert(e, _less);
}

template <typename T> void Id_space<T>::_remove(Element &e)
{
	Mutex::Guard guard(_mutex);
	_tree.remove(e);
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
	for (Element *e = _tree.first(); e; e = decltype(_tree)::next(*e))
		fn(static_cast<ARG &>(e->_obj));
}

template <typename T> template <typename ARG, typename FN> bool Id_space<T>::apply_any(FN &&fn)
{
	Mutex::Guard guard(_mutex);
	Element *e = _tree.root();
	if (!e)
		return false;
	fn(static_cast<ARG &>(e->_obj));
	return true;
}

template <typename T> bool Id_space<T>::empty()
{
	Mutex::Guard guard(_mutex);
	return _tree.empty();
}

template <typename T> std::uint64_t Id_space<T>::count()
{
	Mutex::Guard guard(_mutex);
	Element const *root = _tree.root();
	return root ? root->_count : 0;
}

} // namespace Orvane

#endif
