/*
 * Orvane::Constructible<T>: storage for one T and a constructed flag.
 * construct() destroys a present object first; destruct() of an empty
 * storage does nothing. Not thread safe: the owner serialises its use.
 */
#ifndef ORVANE_FRAMEWORK_CONSTRUCTIBLE_H
#define ORVANE_FRAMEWORK_CONSTRUCTIBLE_H

#include <new>
#include <utility>

namespace Orvane
{

template <typename T> class Constructible
{
	alignas(T) unsigned char _space[sizeof(T)];
	bool _constructed = false;

	T *_ptr() { return std::launder(reinterpret_cast<T *>(_space)); }
	T const *_ptr() const { return std::launder(reinterpret_cast<T const *>(_space)); }

public:
	Constructible() = default;
	Constructible(Constructible const &) = delete;
	Constructible &operator=(Constructible const &) = delete;
	~Constructible() { destruct(); }

	bool constructed() const { return _constructed; }

	/* Constructs the object; if its constructor raises, the flag stays clear. */
	template <typename... ARGS> void construct(ARGS &&...args)
	{
		destruct();
		new (_space) T(std::forward<ARGS>(args)...);
		_constructed = true;
	}

	void destruct()
	{
		if (!_constructed)
			return;
		_constructed = false;
		_ptr()->~T();
	}

	T *operator->() { return _ptr(); }
	T const *operator->() const { return _ptr(); }
	T &operator*() { return *_ptr(); }
	T const &operator*() const { return *_ptr(); }
};

} // namespace Orvane

#endif
