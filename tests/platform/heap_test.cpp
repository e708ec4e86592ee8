/*
 * Checks that consumed() is the sum of the sizes callers asked for, and that it returns to zero
 * even after a constructor has thrown.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "orvane/exception.h"
#include "orvane/heap.h"
#include "host/base/env.h"

namespace
{

struct Failure : Orvane::Exception {
};

struct Probe {
	int value;
	explicit Probe(int v) : value(v)
	{
		if (v < 0)
			throw Failure();
	}
};

} // namespace

TEST(Heap, counts_the_bytes_callers_hold)
{
	Orvane::Heap heap(Orvane::Host::env().ram(), Orvane::Host::env().rm());
	EXPECT_EQ(heap.consumed(), 0u);
	void *a = heap.alloc(100);
	void *b = heap.alloc(28);
	EXPECT_EQ(heap.consumed(), 128u);
	std::memset(a, 1, 100);
	heap.free(a, 100);
	EXPECT_EQ(heap.consumed(), 28u);
	Probe *p = Orvane::create<Probe>(heap, 5);
	EXPECT_EQ(heap.consumed(), 28u + sizeof(Probe));
	Orvane::destroy(heap, p);
	// The memory of the failed object must be given back, or the last count would not reach 0.
	EXPECT_THROW(Orvane::create<Probe>(heap, -1), Failure);
	heap.free(b, 28);
	EXPECT_EQ(heap.consumed(), 0u);
}
