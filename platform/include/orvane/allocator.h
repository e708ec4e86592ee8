/*
 * Orvane::Allocator: the interface of every memory allocator of the
 * framework (heaps, metadata allocators). alloc raises Out_of_memory when it
 * cannot serve; free takes the pointer and the size that alloc was asked for.
 */
#ifndef ORVANE_PLATFORM_ALLOCATOR_H
#define ORVANE_PLATFORM_ALLOCATOR_H

#include <cstddef>
#include <new>
#include <utility>

#include "orvane/exception.h"

namespace Orvane
{

class Allocator
{
public:
	struct Out_of_memory : Exception {
	};

	virtual ~Allocator() = default;

	virtual void *alloc(std::size_t size) = 0;
	virtual void free(void *ptr, std::size_t size) = 0;

	/* Bytes handed out and not freed yet. */
	virtual std::size_t consumed() const = 0;
};

/* Constructs a T in memory of the allocator; the memory goes back if the
 * constructor raises. */
template <typename T, typename... ARGS> T *create(Allocator &alloc, ARGS &&...args)
{
	void *space = alloc.alloc(sizeof(T));
	try {
		return new (space) T(std::forward<ARGS>(args)...);
	} catch (...) {
		alloc.free(space, sizeof(T));
		throw;
	}
}

template <typename T> void destroy(Allocator &alloc, T *obj)
{
	if (!obj)
		return;
	obj->~T();
	alloc.free(obj, sizeof(T));
}

} // namespace Orvane

#endif
