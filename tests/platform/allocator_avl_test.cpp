#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "orvane/framework/allocator_avl.h"
#include "orvane/heap.h"
#include "host/base/env.h"

using Orvane::Allocator_avl;
using addr_t = Orvane::Allocator_avl_base::addr_t;

namespace
{

/* Metadata allocator that counts its blocks and can be made to fail. */
struct Counting_alloc : Orvane::Allocator {
	std::size_t bytes = 0;
	bool fail = false;

	void *alloc(std::size_t size) override
	{
		if (fail)
			throw Out_of_memory();
		bytes += size;
		return ::operator new(size);
	}
	void free(void *ptr, std::size_t size) override
	{
		bytes -= size;
		::operator delete(ptr);
	}
	std::size_t consumed() const override { return bytes; }
};

struct Allocator_avl_test : testing::Test {
	Counting_alloc md;
	Allocator_avl range{&md};
};

} // namespace

TEST_F(Allocator_avl_test, allocates_aligned_blocks_inside_the_range)
{
	ASSERT_TRUE(range.add_range(0x1000, 0x10000));
	auto a = range.alloc_aligned(0x100, 0);
	auto b = range.alloc_aligned(0x1000, 12);
	auto c = range.alloc_aligned(0x10, 14);
	ASSERT_TRUE(a && b && c);
	EXPECT_EQ(*a, 0x1000u);
	EXPECT_EQ(*b % 0x1000, 0u);
	EXPECT_GE(*b, 0x1100u);
	EXPECT_EQ(*c % 0x4000, 0u);
	EXPECT_EQ(range.size_at(*b), 0x1000u);
	EXPECT_EQ(range.avail(), 0x10000u - 0x1110u);
}

TEST_F(Allocator_avl_test, no_room_is_an_answer)
{
	EXPECT_FALSE(range.alloc_aligned(1, 0)); /* no range at all */
	ASSERT_TRUE(range.add_range(0x1000, 0x3000));
	EXPECT_FALSE(range.alloc_aligned(0x4000, 12));
	EXPECT_FALSE(range.alloc_aligned(0x1000, 14)); /* no 16 KiB boundary inside */
	EXPECT_FALSE(range.alloc_aligned(0, 0));
	EXPECT_FALSE(range.alloc_aligned(1, 64));
	auto all = range.alloc_aligned(0x3000, 12);
	ASSERT_TRUE(all);
	EXPECT_FALSE(range.alloc_aligned(1, 0));
	EXPECT_EQ(range.avail(), 0u);
}

TEST_F(Allocator_avl_test, finds_an_aligned_fit_in_a_fragmented_range)
{
	/* free holes of 0x1800 bytes, each starting 0x800 past a 4 KiB
	 * boundary: only an alignment-aware search finds the 4 KiB blocks */
	ASSERT_TRUE(range.add_range(0, 0x100000));
	std::vector<addr_t> fill;
	while (auto a = range.alloc_aligned(0x800, 11))
		fill.push_back(*a);
	for (std::size_t i = 1; i + 3 < fill.size(); i += 8) {
		range.free(fill[i]);
		range.free(fill[i + 1]);
		range.free(fill[i + 2]);
	}
	auto b = range.alloc_aligned(0x1000, 12);
	ASSERT_TRUE(b);
	EXPECT_EQ(*b, 0x1000u);
	EXPECT_FALSE(range.alloc_aligned(0x2000, 12));
}

TEST_F(Allocator_avl_test, free_takes_the_start_of_a_block)
{
	ASSERT_TRUE(range.add_range(0, 0x10000));
	auto a = range.alloc_aligned(0x2000, 12);
	ASSERT_TRUE(a);
	EXPECT_FALSE(range.free(*a + 0x1000)); /* inside, not the start */
	EXPECT_FALSE(range.free(0x8000));      /* free space */
	EXPECT_TRUE(range.free(*a));
	EXPECT_FALSE(range.free(*a)); /* twice */
	EXPECT_EQ(range.avail(), 0x10000u);
	EXPECT_EQ(range.size_at(*a), 0u);
	/* merged again: the whole range is one block */
	auto all = range.alloc_aligned(0x10000, 16);
	ASSERT_TRUE(all);
	EXPECT_EQ(*all, 0u);
}

TEST_F(Allocator_avl_test, released_latest_block_answers_as_released)
{
	/* the latest allocation given back, then each kind of next step sees
	 * it as free space, merged with its free neighbours */
	ASSERT_TRUE(range.add_range(0, 0x10000));
	auto a = range.alloc_aligned(0x1000, 12);
	auto b = range.alloc_aligned(0x1000, 12);
	ASSERT_TRUE(a && b);
	ASSERT_TRUE(range.free(*b));
	EXPECT_EQ(range.size_at(*b), 0u);
	EXPECT_FALSE(range.free(*b));
	EXPECT_EQ(range.avail(), 0xf000u);

	/* the same request again takes the same place */
	auto again = range.alloc_aligned(0x1000, 12);
	ASSERT_TRUE(again);
	EXPECT_EQ(*again, *b);
	EXPECT_EQ(range.size_at(*b), 0x1000u);
	EXPECT_EQ(range.avail(), 0xe000u);

	/* another request: the lowest fit includes the released block */
	ASSERT_TRUE(range.free(*b));
	auto other = range.alloc_aligned(0x800, 11);
	ASSERT_TRUE(other);
	EXPECT_EQ(*other, *b);
	ASSERT_TRUE(range.free(*other));

	/* another release: both blocks merge with the rest */
	ASSERT_TRUE(range.free(*a));
	EXPECT_EQ(range.avail(), 0x10000u);
	auto all = range.alloc_aligned(0x10000, 16);
	ASSERT_TRUE(all);
	EXPECT_EQ(*all, 0u);
	ASSERT_TRUE(range.free(*all));

	/* a range added meanwhile: the released block is free space in it */
	auto c = range.alloc_aligned(0x10000, 12);
	ASSERT_TRUE(c);
	ASSERT_TRUE(range.free(*c));
	ASSERT_TRUE(range.add_range(0x10000, 0x10000));
	auto both = range.alloc_aligned(0x20000, 12);
	ASSERT_TRUE(both);
	EXPECT_EQ(*both, 0u);
}

TEST_F(Allocator_avl_test, overlapping_ranges_are_refused)
{
	ASSERT_TRUE(range.add_range(0x10000, 0x10000));
	struct Case {
		addr_t base;
		std::uint64_t size;
		bool ok;
	} const cases[] = {
	        {0x8000, 0x8001, false},      {0x1ffff, 1, false},    {0x18000, 0x100, false},
	        {0x0, 0x100000, false},       {0x8000, 0x8000, true}, {0x20000, 0x1000, true},
	        {~addr_t(0) - 10, 20, false}, {0x40000, 0, false},
	};
	for (Case const &c : cases)
		EXPECT_EQ(range.add_range(c.base, c.size), c.ok) << std::hex << c.base;
	EXPECT_EQ(range.avail(), 0x10000u + 0x8000u + 0x1000u);
}

TEST_F(Allocator_avl_test, failing_metadata_allocation_changes_nothing)
{
	ASSERT_TRUE(range.add_range(0, 1 << 24));
	md.fail = true;
	/* records left in hand serve some splits; then allocation answers
	 * failure and leaves the books as they were */
	std::vector<addr_t> got;
	bool refused = false;
	for (int i = 0; i < 10000 && !refused; i++) {
		std::uint64_t const before = range.avail();
		if (auto b = range.alloc_aligned(0x100, 12)) {
			got.push_back(*b);
		} else {
			refused = true;
			EXPECT_EQ(range.avail(), before);
		}
	}
	EXPECT_TRUE(refused);
	EXPECT_FALSE(range.add_range(1ULL << 32, 0x1000));
	EXPECT_EQ(range.avail(), (1u << 24) - 0x100u * got.size());
	md.fail = false;
	for (addr_t b : got)
		EXPECT_TRUE(range.free(b));
	EXPECT_EQ(range.avail(), 1u << 24);
	auto all = range.alloc_aligned(1 << 24, 24);
	ASSERT_TRUE(all);
	EXPECT_EQ(*all, 0u);
}

TEST_F(Allocator_avl_test, metadata_goes_back_at_destruction)
{
	{
		Allocator_avl local(&md);
		ASSERT_TRUE(local.add_range(0, 1 << 20));
		for (int i = 0; i < 100; i++)
			ASSERT_TRUE(local.alloc_aligned(4096, 12));
		EXPECT_GT(md.bytes, 100 * Orvane::Allocator_avl_base::block_bytes() - 1);
	}
	EXPECT_EQ(md.bytes, 0u);
}

TEST_F(Allocator_avl_test, bookkeeping_is_small_per_live_block)
{
	ASSERT_TRUE(range.add_range(0, 1ULL << 32));
	for (int i = 0; i < 1000; i++)
		ASSERT_TRUE(range.alloc_aligned(4096, 12));
	/* one record per block (1000 allocated, one free rest) and a
	 * partly used chunk of records */
	EXPECT_LE(md.bytes, 1001 * 64u + 64 * 64u);
}

/* Random operations against a plain reference: blocks never overlap, stay
 * inside the ranges, keep their alignment, and the free byte count agrees. */
TEST(Allocator_avl_model, random_operations_agree_with_a_reference)
{
	Counting_alloc md;
	Allocator_avl range(&md);
	struct Range {
		addr_t base;
		std::uint64_t size;
	} const ranges[] = {{0x1000, 0x40000}, {0x100000, 0x13000}, {0x200000 + 0x800, 0x7800}};
	std::uint64_t total = 0;
	for (Range const &r : ranges) {
		ASSERT_TRUE(range.add_range(r.base, r.size));
		total += r.size;
	}

	std::map<addr_t, std::uint64_t> live; /* the reference */
	std::uint64_t used = 0;
	int refusals = 0;
	std::mt19937_64 rng(7);
	for (int step = 0; step < 20000; step++) {
		if (!live.empty() && rng() % 5 < 2) {
			auto it = live.begin();
			std::advance(it, rng() % live.size());
			ASSERT_EQ(range.size_at(it->first), it->second);
			ASSERT_TRUE(range.free(it->first));
			used -= it->second;
			live.erase(it);
		} else {
			std::uint64_t size = 1 + rng() % 0x3000;
			unsigned align = unsigned(rng() % 14);
			auto a = range.alloc_aligned(size, align);
			if (!a) {
				refusals++;
				/* no room must really mean no room: no free gap of
				 * the reference holds an aligned block of that size */
				for (Range const &r : ranges) {
					addr_t gap = r.base;
					auto it = live.lower_bound(r.base);
					for (;; ++it) {
						addr_t const end = (it == live.end() ||
						                    it->first >= r.base + r.size)
						                           ? r.base + r.size
						                           : it->first;
						addr_t const mask = (1ULL << align) - 1;
						addr_t const aligned = (gap + mask) & ~mask;
						ASSERT_FALSE(aligned + size <= end &&
						             aligned >= gap)
						        << "room at " << std::hex << aligned
						        << " for " << size;
						if (it == live.end() ||
						    it->first >= r.base + r.size)
							break;
						gap = it->first + it->second;
					}
				}
				continue;
			}
			ASSERT_EQ(*a % (1ULL << align), 0u);
			bool inside = false;
			for (Range const &r : ranges)
				inside |= *a >= r.base && *a + size <= r.base + r.size;
			ASSERT_TRUE(inside) << std::hex << *a;
			auto next = live.lower_bound(*a);
			if (next != live.end()) {
				ASSERT_LE(*a + size, next->first);
			}
			if (next != live.begin()) {
				auto prev = std::prev(next);
				ASSERT_LE(prev->first + prev->second, *a);
			}
			live.emplace(*a, size);
			used += size;
		}
		ASSERT_EQ(range.avail(), total - used);
	}
	EXPECT_GT(refusals, 100); /* the ranges did fill up */
	for (auto const &[start, size] : live)
		ASSERT_TRUE(range.free(start));
	EXPECT_EQ(range.avail(), total);
	/* fully merged: each range is one free block again */
	EXPECT_TRUE(range.alloc_aligned(0x40000, 12));
	EXPECT_TRUE(range.alloc_aligned(0x13000, 20));
}

/* Release of the latest block and the same request again, mixed with
 * other steps: the same place comes back, blocks never overlap, and the
 * free byte count agrees with a reference. */
TEST(Allocator_avl_model, released_latest_block_comes_back_to_the_same_request)
{
	Counting_alloc md;
	Allocator_avl range(&md);
	std::uint64_t const total = 0x80000;
	ASSERT_TRUE(range.add_range(0x1000, total));
	std::map<addr_t, std::uint64_t> live;
	std::uint64_t used = 0;
	std::mt19937_64 rng(11);
	for (int step = 0; step < 20000; step++) {
		std::uint64_t const size = 1 + rng() % 0x2000;
		unsigned const align = unsigned(rng() % 13);
		if (!live.empty() && rng() % 3 == 0) {
			auto it = live.begin();
			std::advance(it, rng() % live.size());
			ASSERT_TRUE(range.free(it->first));
			used -= it->second;
			live.erase(it);
		}
		auto a = range.alloc_aligned(size, align);
		if (!a)
			continue;
		if (rng() % 2) {
			ASSERT_TRUE(range.free(*a));
			ASSERT_EQ(range.size_at(*a), 0u);
			auto again = range.alloc_aligned(size, align);
			ASSERT_TRUE(again);
			ASSERT_EQ(*again, *a);
		}
		auto next = live.lower_bound(*a);
		if (next != live.end()) {
			ASSERT_LE(*a + size, next->first);
		}
		if (next != live.begin()) {
			ASSERT_LE(std::prev(next)->first + std::prev(next)->second, *a);
		}
		ASSERT_EQ(*a % (1ULL << align), 0u);
		ASSERT_GE(*a, 0x1000u);
		ASSERT_LE(*a + size, 0x1000u + total);
		live.emplace(*a, size);
		used += size;
		ASSERT_EQ(range.avail(), total - used);
	}
	for (auto const &[start, size] : live)
		ASSERT_TRUE(range.free(start));
	EXPECT_EQ(range.avail(), total);
	EXPECT_TRUE(range.alloc_aligned(total, 12));
}

TEST(Allocator_avl_model, heap_is_the_usual_metadata_allocator)
{
	Orvane::Heap heap(Orvane::Host::env().ram(), Orvane::Host::env().rm());
	{
		Allocator_avl range(&heap);
		ASSERT_TRUE(range.add_range(0, 16 << 20));
		for (int i = 0; i < 256; i++)
			ASSERT_TRUE(range.alloc_aligned(4096, 12));
		EXPECT_GT(heap.consumed(), 0u);
	}
	EXPECT_EQ(heap.consumed(), 0u);
}
