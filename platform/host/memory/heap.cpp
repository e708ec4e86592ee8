/*
 * The heap on the host: blocks of the host allocator, counted by the sizes
 * that callers asked for.
 */
#include "orvane/heap.h"

#include <new>

namespace Orvane
{

Heap::Heap(Ram_allocator &ram, Region_map &rm) : _ram(ram), _rm(rm) {}

Heap::~Heap()
{
	/* the host heap draws on the host allocator, not on the RAM allocator */
	(void)_ram;
	(void)_rm;
}

void *Heap::alloc(std::size_t size)
{
	/* the host's allocation functions, which tests may make fail */
	void *ptr = ::operator new(size ? size : 1, std::nothrow);
	if (!ptr)
		throw Out_of_memory();
	_consumed.fetch_add(size, std::memory_order_relaxed);
	return ptr;
}

void Heap::free(void *ptr, std::size_t size)
{
	if (!ptr)
		return;
	::operator delete(ptr);
	_consumed.fetch_sub(size, std::memory_order_relaxed);
}

} // namespace Orvane
