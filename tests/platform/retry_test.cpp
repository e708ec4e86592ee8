#include <gtest/gtest.h>

#include "platform/constructible.h"
#include "platform/exception.h"
#include "platform/heap.h"
#include "platform/host/env.h"
#include "platform/retry.h"

#include <cstring>

namespace
{

struct Failure : Orvane::Exception {
};
struct Other : Orvane::Exception {
};

/* An operation that fails the first 'failures' times. */
struct Flaky {
	unsigned failures;
	unsigned runs = 0, handled = 0;

	int run()
	{
		runs++;
		if (runs <= failures)
			throw Failure();
		return 7;
	}

	int retry(unsigned attempts)
	{
		return Orvane::retry<Failure>([&] { return run(); }, [&] { handled++; }, attempts);
	}
};

} // namespace

TEST(Retry, ZeroAttemptsRaiseAtOnceWithoutRunning)
{
	Flaky op{0};
	EXPECT_THROW(op.retry(0), Failure);
	EXPECT_EQ(op.runs, 0u);
	EXPECT_EQ(op.handled, 0u);
}

TEST(Retry, FiniteLimitBoundsTheRuns)
{
	struct Case {
		unsigned failures, attempts;
		bool succeeds;
		unsigned runs, handled;
	} const cases[] = {
	        {0, 1, true, 1, 0},  {1, 2, true, 2, 1},  {2, 2, false, 2, 2},
	        {5, 3, false, 3, 3}, {2, 10, true, 3, 2},
	};
	for (Case const &c : cases) {
		Flaky op{c.failures};
		if (c.succeeds)
			EXPECT_EQ(op.retry(c.attempts), 7);
		else
			EXPECT_THROW(op.retry(c.attempts), Failure);
		EXPECT_EQ(op.runs, c.runs) << c.failures << "/" << c.attempts;
		EXPECT_EQ(op.handled, c.handled) << c.failures << "/" << c.attempts;
	}
}

TEST(Retry, AllOnesMeansNoLimit)
{
	Flaky op{100000};
	EXPECT_EQ(op.retry(0xFFFFFFFFu), 7);
	EXPECT_EQ(op.runs, 100001u);
	EXPECT_EQ(op.handled, 100000u);
}

TEST(Retry, OtherExceptionsPassWithoutTheHandler)
{
	unsigned handled = 0;
	EXPECT_THROW(Orvane::retry<Failure>([]() -> int { throw Other(); }, [&] { handled++; }),
	             Other);
	EXPECT_EQ(handled, 0u);
}

namespace
{

struct Probe {
	static inline int alive = 0;
	int value;
	explicit Probe(int v) : value(v)
	{
		if (v < 0)
			throw Failure();
		alive++;
	}
	~Probe() { alive--; }
};

} // namespace

TEST(Constructible, ConstructReplacesAndDestructEmpties)
{
	{
		Orvane::Constructible<Probe> c;
		EXPECT_FALSE(c.constructed());
		c.destruct(); /* empty: nothing */
		c.construct(1);
		c.construct(2);
		EXPECT_EQ(Probe::alive, 1);
		EXPECT_EQ(c->value, 2);
		EXPECT_THROW(c.construct(-1), Failure);
		EXPECT_FALSE(c.constructed());
		EXPECT_EQ(Probe::alive, 0);
		c.construct(3);
	}
	EXPECT_EQ(Probe::alive, 0);
}

TEST(Heap, CountsTheBytesCallersHold)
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
	EXPECT_THROW(Orvane::create<Probe>(heap, -1), Failure);
	heap.free(b, 28);
	EXPECT_EQ(heap.consumed(), 0u);
}
