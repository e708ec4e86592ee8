/*
 * The Allocator_avl_base family: range allocators. A range is added with
 * add_range; alloc_aligned hands out 'size' bytes at a multiple of
 * 2^align_log2 anywhere in the added ranges, or answers that there is no
 * room (std::nullopt, never an exception); free gives a block back by its
 * start. Release is O(log n) in the number of blocks; so is allocation
 * (amortised) when a free block of size + 2^align_log2 - 1 bytes exists, or
 * when the free blocks large enough hold the size at an aligned start (as
 * they do when sizes and starts are multiples of the alignment). Otherwise
 * allocation passes over the free blocks that are large enough but hold no
 * aligned start.
 *
 * Block bookkeeping lives in memory of the metadata allocator given to the
 * constructor (the global heap when it is null), one small record per block
 * (free or allocated), taken in chunks of records.
 * Failing metadata allocation makes add_range or alloc_aligned answer
 * failure and changes nothing. Free neighbours are merged. Not thread safe.
 *
 * Releasing the block of the latest allocation, and allocating the same
 * size and alignment again right after, is O(1): the block goes back to
 * the tree only when another change comes first, and every answer is the
 * one an immediate release would give.
 */
#ifndef ORVANE_FRAMEWORK_ALLOCATOR_AVL_H
#define ORVANE_FRAMEWORK_ALLOCATOR_AVL_H

#include <cstdint>
#include <optional>

#include "orvane/allocator.h"
#include "orvane/framework/avl_tree.h"

namespace Orvane
{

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

	/* Bytes of block bookkeeping of one block, for footprint estimates. */
	static std::size_t block_bytes();

private:
	/* A block of a range, free or allocated, in a tree ordered by start
	 * that knows the largest free block of each subtree. */
	struct Block;
	struct Update {
		bool operator()(Block &b) const;
	};

	/* Block records come in chunks of the metadata allocator; a chunk
	 * whose records are all free goes back, but for one kept for reuse. */
	struct Chunk;

	Allocator *_md_alloc;
	Avl_tree<Block, Update> _tree{};
	std::uint64_t _avail = 0;
	Chunk *_chunks = nullptr;  /* all chunks */
	Chunk *_partial = nullptr; /* chunks with free records */
	unsigned _empty_chunks = 0;

	/* the block of the latest allocation while nothing else changed
	 * since, with its request; '_last_freed' when its release waits */
	Block *_last = nullptr;
	std::uint64_t _last_size = 0;
	unsigned _last_align = 0;
	bool _last_freed = false;

	Chunk *_new_chunk();
	void _release_chunk(Chunk *c);
	void _md_free(Chunk *c);
	Block *_new_block();
	void _release_block(Block *b);
	Block *_find_start(addr_t addr) const;
	Block *_find_fit(std::uint64_t size, std::uint64_t align);
	void _merge_free(Block *b);
	void _settle();
};

class Allocator_avl : public Allocator_avl_base
{
public:
	explicit Allocator_avl(Allocator *md_alloc) : Allocator_avl_base(md_alloc) {}
};

} // namespace Orvane

#endif
