/*
 * Counts live objects to check that the holder destroys each value it replaces and stays empty
 * when a constructor throws.
 */
#include <gtest/gtest.h>

#include "orvane/exception.h"
#include "orvane/framework/constructible.h"

namespace
{

struct Failure : Orvane::Exception {
};

struct Probe {
	static inline int alive = 0;
	int value;
	explicit Probe(int v) : value(v)
	{
		// Throws before counting: no destructor runs for a half-built object, so alive stays
		// balanced.
		if (v < 0)
			throw Failure();
		alive++;
	}
	~Probe() { alive--; }
};

} // namespace

TEST(Constructible, construct_replaces_and_destruct_empties)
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
