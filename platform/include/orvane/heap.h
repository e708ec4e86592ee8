/*
 * Orvane::Heap: a general allocator over the environment's RAM allocator and
 * region map, without a quota limit of its own. Thread safe. consumed()
 * counts the bytes that callers hold, not the heap's own overhead.
 */
#ifndef ORVANE_PLATFORM_HEAP_H
#define ORVANE_PLATFORM_HEAP_H

#include <atomic>
#include <cstddef>

#include "orvane/allocator.h"
#include "orvane/env.h"

namespace Orvane
{

class Heap : public Allocator
{
	Ram_allocator &_ram;
	Region_map &_rm;
	std::atomic<std::size_t> _consumed{0};

public:
	Heap(Ram_allocator &ram, Region_map &rm);
	~Heap() override;

	Heap(Heap const &) = delete;
	Heap &operator=(Heap const &) = delete;

	void *alloc(std::size_t size) override;
	void free(void *ptr, std::size_t size) override;
	std::size_t consumed() const override { return _consumed.load(std::memory_order_relaxed); }
};

} // namespace Orvane

#endif
