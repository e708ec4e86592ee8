// The random generator: its check values, seed limits, equality with the
// C++ library's minstd_rand and the range of its doubles.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "support/alloc_sweep.h"
#include "zil_utils.h"

namespace
{

using Zil::Test::sweep_allocations;

// A unique_ptr to void needs its own deleter, as the default one cannot delete an incomplete type.
// It is not called for a null pointer.
struct Generator_deleter {
	void operator()(void *state) const { zilRandomDestroy(state); }
};
using Generator = std::unique_ptr<void, Generator_deleter>;

Generator make_generator(unsigned long seed)
{
	Generator g(zilRandomCreate(seed));
	// A fatal assertion would need a function returning void, so this one only records the
	// failure.
	EXPECT_NE(g, nullptr);
	return g;
}

TEST(Random, seed_one_gives_the_check_values)
{
	Generator g = make_generator(1);
	EXPECT_EQ(zilRandom(g.get()), 48271ul);
	// The first value was drawn above and this loop draws values 2 to 9999, so the next call
	// yields the 10000th. For seed 1 that is the check value the C++ standard gives for
	// minstd_rand.
	for (int i = 2; i < 10000; i++)
		zilRandom(g.get());
	EXPECT_EQ(zilRandom(g.get()), 399268537ul);
	EXPECT_EQ(static_cast<zilRandomState *>(g.get())->check, 399268537u);
}

TEST(Random, new_state_holds_its_constants_magic_first)
{
	Generator g = make_generator(12345);
	auto *s = static_cast<zilRandomState *>(g.get());
	EXPECT_EQ(s->magic, 0xFEEDBEEFu);
	EXPECT_EQ(s->a, 48271u);
	EXPECT_EQ(s->m, 2147483647u);
	// q and r are the quotient and remainder of m divided by a: 48271 * 44488 + 3399 = 2147483647.
	EXPECT_EQ(s->q, 44488u);
	EXPECT_EQ(s->r, 3399u);
	EXPECT_EQ(s->current, 12345u);
}

// The record is filled by hand, and its q and r fit the other multiplier: 16807 * 127773 + 2836 =
// 2147483647. From state 1 the first two values are 16807 and its square, 282475249, which is
// still below the modulus.
TEST(Random, step_reads_its_constants_from_the_record)
{
	// A record with other constants steps with them: 16807 is the
	// original multiplier of the same family.
	zilRandomState s{ZIL_RANDOM_MAGIC, 16807, 2147483647, 127773, 2836, 0, 1};
	EXPECT_EQ(zilRandom(&s), 16807ul);
	EXPECT_EQ(zilRandom(&s), 282475249ul);
}

// A seed and the seed inside the limits that must give the same sequence.
struct Seed_case {
	unsigned long seed;
	unsigned long same_as;
};

class Random_seed : public testing::TestWithParam<Seed_case>
{
};

TEST_P(Random_seed, yields_the_sequence_of_its_limited_seed)
{
	Generator g = make_generator(GetParam().seed);
	Generator reference = make_generator(GetParam().same_as);
	// The state is compared before any draw, since the first step replaces the seed.
	EXPECT_EQ(static_cast<zilRandomState *>(g.get())->current, GetParam().same_as);
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(zilRandom(g.get()), zilRandom(reference.get())) << "value " << i;
}

// Seed 0 is raised to 1, and anything from the modulus upwards is lowered to 2147483646. The last
// case has 1 in its low 32 bits, so it fails if the seed is cut to 32 bits before the limit is
// applied.
INSTANTIATE_TEST_SUITE_P(Limits, Random_seed,
                         testing::Values(Seed_case{0, 1}, Seed_case{2147483646, 2147483646},
                                         Seed_case{2147483647, 2147483646},
                                         Seed_case{0xFFFFFFFFul, 2147483646},
                                         Seed_case{1ul << 40, 2147483646},
                                         Seed_case{~0ul, 2147483646},
                                         Seed_case{0x100000001ul, 2147483646}));

class Random_minstd : public testing::TestWithParam<unsigned long>
{
};

TEST_P(Random_minstd, equals_std_minstd_rand_with_the_same_seed)
{
	Generator g = make_generator(GetParam());
	std::minstd_rand reference(static_cast<std::minstd_rand::result_type>(GetParam()));
	for (int i = 0; i < 100000; i++)
		ASSERT_EQ(zilRandom(g.get()), reference()) << "value " << i;
}

// All these seeds lie from 1 to the modulus minus 1, where neither generator changes them. At the
// modulus they would part: the library reduces it to 0 and uses 1, while zilRandomCreate uses
// 2147483646.
INSTANTIATE_TEST_SUITE_P(Seeds, Random_minstd,
                         testing::Values(1ul, 2ul, 37ul, 48271ul, 123456789ul, 1073741824ul,
                                         2147483645ul, 2147483646ul));

TEST(Random, values_stay_inside_the_modulus)
{
	// The largest seed meets every branch of the step at once.
	Generator g = make_generator(2147483646);
	for (int i = 0; i < 100000; i++) {
		unsigned long v = zilRandom(g.get());
		// A state of 0 would stay 0 for good, because each step multiplies.
		ASSERT_GE(v, 1ul);
		ASSERT_LE(v, 2147483646ul);
	}
}

TEST(Random, double_is_the_next_value_over_the_modulus)
{
	// Two generators with one seed run in step, so one predicts the integer behind each double of
	// the other.
	Generator g = make_generator(99);
	Generator reference = make_generator(99);
	for (int i = 0; i < 1000; i++) {
		double expected = double(zilRandom(reference.get())) / 2147483647.0;
		ASSERT_EQ(zilRandomDouble(g.get()), expected);
	}
}

TEST(Random, doubles_lie_strictly_between_zero_and_one)
{
	for (unsigned long seed : {1ul, 2147483646ul, 777ul}) {
		Generator g = make_generator(seed);
		for (int i = 0; i < 100000; i++) {
			double d = zilRandomDouble(g.get());
			ASSERT_GT(d, 0.0);
			ASSERT_LT(d, 1.0);
		}
	}
	// The extremes themselves: states whose next values are 1 and m - 1
	// (48271 * 1899818559 = 1 modulo m).
	Generator g = make_generator(1);
	// A copy of the record is stepped, so its state can be set freely while g still owns and
	// destroys its own.
	zilRandomState s = *static_cast<zilRandomState *>(g.get());
	s.current = 1899818559;
	EXPECT_EQ(zilRandomDouble(&s), 1.0 / 2147483647.0);
	// Negating a state modulo m negates its successor: the state before 1 becomes the state before
	// m - 1.
	s.current = 2147483647u - 1899818559u;
	EXPECT_EQ(zilRandomDouble(&s), 2147483646.0 / 2147483647.0);
	EXPECT_LT(2147483646.0 / 2147483647.0, 1.0);
}

TEST(Random, destroy_returns_zero_for_any_record_and_for_null)
{
	EXPECT_EQ(zilRandomDestroy(zilRandomCreate(5)), 0);
	// Unlike the containers, which give -1, the generator accepts a null pointer here.
	EXPECT_EQ(zilRandomDestroy(nullptr), 0);
}

TEST(Random, creation_fails_cleanly_when_its_record_cannot_be_allocated)
{
	unsigned long n = sweep_allocations([] {
		void *state = zilRandomCreate(5);
		// On the failing run this passes null, which zilRandomDestroy accepts.
		zilRandomDestroy(state);
		return state != nullptr;
	});
	EXPECT_EQ(n, 1u);
}

} // namespace
