/*
 * Orvane::Dictionary<T, KEY>: records keyed by a number, without a mutex
 * of its own (its owner serialises access). A record joins by constructing
 * a Dictionary::Element with its key and leaves when the element is
 * destroyed; the element is a base of the record (Element(dictionary, key))
 * or a member of it (Element(record, dictionary, key)). A second record with
 * a key already present logs the warning "dictionary entry '", the key and
 * "' is not unique" and is inserted all the same; lookups then find one of
 * them. Lookups are O(log n).
 *
 *   bool with_element(key, fn(T &), no_match_fn())   true when found
 *   bool exists(key)
 *   void for_each(fn(T &))                            ascending key order
 *   bool with_any_element(fn(T &))                    false when empty
 *
 * fn must not add or remove elements. Elements still present when the
 * dictionary goes are left detached.
 */
#ifndef ORVANE_FRAMEWORK_DICTIONARY_H
#define ORVANE_FRAMEWORK_DICTIONARY_H

#include <type_traits>

#include "orvane/framework/avl_tree.h"
#include "orvane/log.h"

namespace Orvane
{

template <typename T, typename KEY> class Dictionary
{
public:
	class Element : public Avl_node<Element>
	{
		friend class Dictionary;

		Dictionary *_dictionary;
		T *const _record;

		T &_object()
		{
			if constexpr (std::is_base_of_v<Element, T>) {
				if (!_record)
					return static_cast<T &>(*this);
			}
			return *_record;
		}

	public:
		KEY const key;

		/* for records that derive from Element */
		Element(Dictionary &dictionary, KEY const &key)
		    : _dictionary(&dictionary), _record(nullptr), key(key)
		{
			static_assert(std::is_base_of_v<Element, T>,
			              "a member element names its record");
			dictionary._insert(*this);
		}

		/* for an element that is a member of 'record' */
		Element(T &record, Dictionary &dictionary, KEY const &key)
		    : _dictionary(&dictionary), _record(&record), key(key)
		{
			dictionary._insert(*this);
		}

		~Element()
		{
			if (_dictionary)
				_dictionary->_tree.remove(*this);
		}

		Element(Element const &) = delete;
		Element &operator=(Element const &) = delete;
	};

	Dictionary() = default;
	~Dictionary()
	{
		_tree.for_each([](Element &e) { e._dictionary = nullptr; });
		_tree.clear();
	}

	Dictionary(Dictionary const &) = delete;
	Dictionary &operator=(Dictionary const &) = delete;

	template <typename FN, typename NO_MATCH_FN>
	bool with_element(KEY const &key, FN const &fn, NO_MATCH_FN const &no_match_fn)
	{
		Element *e = _find(key);
		if (!e) {
			no_match_fn();
			return false;
		}
		fn(e->_object());
		return true;
	}

	bool exists(KEY const &key) const { return _find(key) != nullptr; }

	template <typename FN> void for_each(FN const &fn)
	{
		for (Element *e = _tree.first(); e; e = decltype(_tree)::next(*e))
			fn(e->_object());
	}

	template <typename FN> bool with_any_element(FN const &fn)
	{
		Element *e = _tree.root();
		if (!e)
			return false;
		fn(e->_object());
		return true;
	}

private:
	Avl_tree<Element> _tree{};

	Element *_find(KEY const &key) const
	{
		Element *at = _tree.root();
		while (at && !(at->key == key))
			at = key < at->key ? at->avl_left() : at->avl_right();
		return at;
	}

	void _insert(Element &e)
	{
		if (_find(e.key))
			warning("dictionary entry '", e.key, "' is not unique");
		_tree.insert(e, [](Element const &a, Element const &b) { return a.key < b.key; });
	}
};

} // namespace Orvane

#endif
