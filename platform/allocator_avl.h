/*
 * The Allocator_avl_base family: range allocators. A range is added with
 * add_range; alloc_aligned hands out 'size' bytes at a multiple of
 * 2^align_log2 anywhere in the added ranges, or answers that there is no
 * room (std::nullopt, never an exception); free gives a block back by its
 * start. Allocation and release are O(log n) in the number of blocks.
 *
 * Block bookkeeping lives in the allocator object as far as it goes
 * (Allocator_avl keeps a few blocks in place) and beyond that in memory of
 * the metadata allocator given to the constructor; failing metadata
 * allocation makes add_range or alloc_aligned answer failure. Not thread safe.
 */
#ifndef ORVANE_PLATFORM_ALLOCATOR_AVL_H
#define ORVANE_PLATFORM_ALLOCATOR_AVL_H

#include <cstdint>
#include <optional>

#include "platform/allocator.h"

namespace Orvane {

class Allocator_avl_base
{
public:
	using addr_t = std::uint64_t;

	explicit Allocator_avl_base(Allocator *md_alloc);
	virtual ~Allocator_avl_base();

	Allocator_avl_base(Allocator_avl_base const &) = delete;
	Allocator_avl_base &operator=(Allocator_avl_base const &) = delete;

	/* false when the range overlaps a present one or bookkeeping fails */
	bool add_range(addr_t base, std::uint64_t size);

	std::optional<addr_t> alloc_aligned(std::uint64_t size, unsigned align_log2);

	/* false when no allocated block starts at addr */
	bool free(addr_t addr);

	/* Free bytes in all ranges. */
	std::uint64_t avail() const;

	/* Size of the allocated block that starts at addr, 0 if none. */
	std::uint64_t size_at(addr_t addr) const;
};

class Allocator_avl : public Allocator_avl_base
{
public:
	explicit Allocator_avl(Allocator *md_alloc) : Allocator_avl_base(md_alloc) {}
};

} // namespace Orvane

#endif
