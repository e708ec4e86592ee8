/*
 * Checks the radix tree at chosen ids around its node boundaries and then under random use against
 * a std::map. Stored pointers are computed from their ids, so a lookup that ends in the wrong slot
 * yields a wrong pointer. Traversals are collected into vectors to compare their order as well as
 * their content. In the random test the tree and the map must be changed in step, since each round
 * compares their answers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "orvane/framework/id_radix_tree.h"

using Orvane::Id_radix_tree;

namespace
{

constexpr std::uint64_t MAX = ~std::uint64_t(0);

void *value_of(std::uint64_t id)
{
	// The result is odd and so never null, which matters because find() reports a missing id as
	// nullptr; id 0 gives 1. Large ids wrap, so two ids 2^63 apart share a value. The pointers are
	// only compared and never dereferenced.
	return reinterpret_cast<void *>(std::uintptr_t(id * 2 + 1));
}

std::vector<void *> visited(Id_radix_tree const &tree)
{
	std::vector<void *> out;
	tree.for_each([&](void *p) { out.push_back(p); });
	return out;
}

/* The smallest id >= x that is not a key of model. */
std::optional<std::uint64_t> model_first_free(std::map<std::uint64_t, void *> const &model,
                                              std::uint64_t x)
{
	// Walks along the run of used ids until the first gap. With keys 5, 6 and 8 and x = 5, x
	// becomes 7, and key 8 ends the loop.
	for (auto it = model.lower_bound(x); it != model.end() && it->first == x; ++it) {
		// Adding one to MAX would wrap to 0 and report a low id as free.
		if (x == MAX)
			return std::nullopt;
		x++;
	}
	return x;
}

} // namespace

/* ids at both sides of each node boundary, and the heights they need */
TEST(Id_radix_tree, ids_across_node_boundaries_need_the_height_of_their_bits)
{
	struct Case {
		std::uint64_t id;
		// Each level resolves six bits of the id: 63 fits one level and 64 needs two. Ten levels
		// cover 60 bits, so the full 64 need an eleventh.
		unsigned height;
	} const cases[] = {
	        {0, 1},
	        {63, 1},
	        {64, 2},
	        {4095, 2},
	        {4096, 3},
	        {(std::uint64_t(1) << 36) - 1, 6},
	        {std::uint64_t(1) << 36, 7},
	        {(std::uint64_t(1) << 60) - 1, 10},
	        {std::uint64_t(1) << 60, 11},
	        {MAX, 11},
	};
	for (Case const &c : cases) {
		Id_radix_tree tree;
		ASSERT_TRUE(tree.insert(c.id, value_of(c.id))) << c.id;
		EXPECT_EQ(tree.height(), c.height) << c.id;
		EXPECT_EQ(tree.find(c.id), value_of(c.id)) << c.id;
		// The guards keep the neighbours in range, as 0 - 1 would wrap to MAX and MAX + 1 to 0.
		if (c.id > 0) {
			EXPECT_EQ(tree.find(c.id - 1), nullptr) << c.id;
		}
		if (c.id < MAX) {
			EXPECT_EQ(tree.find(c.id + 1), nullptr) << c.id;
		}
		// For every id but 0 this offers another pointer than the stored one, so an overwrite
		// would show in the next check.
		EXPECT_FALSE(tree.insert(c.id, value_of(0))) << "a used id is refused";
		EXPECT_EQ(tree.find(c.id), value_of(c.id)) << "a refused insertion changes nothing";
	}

	/* all of them in one tree, lowest first and visited in order */
	Id_radix_tree tree;
	std::vector<void *> expected;
	// The cases are in rising order, so the order of insertion is also the expected order of
	// visiting.
	for (Case const &c : cases) {
		ASSERT_TRUE(tree.insert(c.id, value_of(c.id)));
		expected.push_back(value_of(c.id));
	}
	EXPECT_EQ(tree.height(), 11u);
	EXPECT_EQ(tree.count(), std::size(cases));
	EXPECT_EQ(visited(tree), expected);
	EXPECT_EQ(tree.first(), value_of(0));
	for (Case const &c : cases)
		EXPECT_EQ(tree.find(c.id), value_of(c.id)) << c.id;
}

TEST(Id_radix_tree, removal_lowers_the_tree_to_the_height_its_largest_id_needs)
{
	Id_radix_tree tree;
	for (std::uint64_t id : {std::uint64_t(5), std::uint64_t(70), std::uint64_t(1) << 40, MAX})
		ASSERT_TRUE(tree.insert(id, value_of(id)));
	EXPECT_EQ(tree.height(), 11u);

	// One removal can drop several levels: the largest id left is 2^40, which has 41 bits and
	// needs seven levels. Without it, 70 needs only two.
	tree.remove(MAX);
	EXPECT_EQ(tree.height(), 7u);
	tree.remove(std::uint64_t(1) << 40);
	EXPECT_EQ(tree.height(), 2u);
	EXPECT_EQ(tree.find(5), value_of(5));
	EXPECT_EQ(tree.find(70), value_of(70));
	EXPECT_EQ(tree.find(MAX), nullptr);
	EXPECT_EQ(tree.find(std::uint64_t(1) << 40), nullptr);
	tree.remove(70);
	EXPECT_EQ(tree.height(), 1u);
	EXPECT_EQ(visited(tree), std::vector<void *>{value_of(5)});
	tree.remove(5);
	// An empty tree has height 0, and id 0 is free in it.
	EXPECT_EQ(tree.height(), 0u);
	EXPECT_EQ(tree.count(), 0u);
	EXPECT_EQ(tree.first(), nullptr);
	EXPECT_EQ(tree.first_free(0), std::optional<std::uint64_t>(0));

	/* a low id removed under a tall tree keeps the height */
	ASSERT_TRUE(tree.insert(3, value_of(3)));
	// Id 4096 needs three levels by itself, so removing 3 cannot lower the tree.
	ASSERT_TRUE(tree.insert(4096, value_of(4096)));
	tree.remove(3);
	EXPECT_EQ(tree.height(), 3u);
	EXPECT_EQ(tree.first(), value_of(4096));
}

TEST(Id_radix_tree, first_free_skips_full_leaves_and_subtrees)
{
	Id_radix_tree tree;
	// Fills ids 0 to 4098, so the first free one is 4099. A search that starts at 4101, above them
	// all, returns its own start.
	for (std::uint64_t id = 0; id < 64 * 64 + 3; id++) /* two full levels and 3 more */
		ASSERT_TRUE(tree.insert(id, value_of(id)));
	EXPECT_EQ(tree.first_free(0), std::optional<std::uint64_t>(64 * 64 + 3));
	EXPECT_EQ(tree.first_free(64 * 64 + 5), std::optional<std::uint64_t>(64 * 64 + 5));

	tree.remove(64 * 63 + 17); /* a hole in the last leaf of the full subtree */
	EXPECT_EQ(tree.first_free(0), std::optional<std::uint64_t>(64 * 63 + 17));
	// The hole is at 4049. A search from 4050 starts behind it and must pass the rest of that leaf
	// and the three ids of the next.
	EXPECT_EQ(tree.first_free(64 * 63 + 18), std::optional<std::uint64_t>(64 * 64 + 3));
	ASSERT_TRUE(tree.insert(64 * 63 + 17, value_of(0)));
	EXPECT_EQ(tree.first_free(0), std::optional<std::uint64_t>(64 * 64 + 3));

	/* beyond the ids the tree spans, every id is free */
	EXPECT_EQ(tree.first_free(std::uint64_t(1) << 50),
	          std::optional<std::uint64_t>(std::uint64_t(1) << 50));
}

TEST(Id_radix_tree, first_free_ends_at_the_top_of_the_id_range)
{
	Id_radix_tree tree;
	// The loop ends when id wraps from MAX to 0; a condition id <= MAX would hold forever.
	for (std::uint64_t id = MAX - 63; id != 0; id++) /* the whole last leaf */
		ASSERT_TRUE(tree.insert(id, value_of(id)));
	EXPECT_EQ(tree.first_free(MAX), std::nullopt);
	EXPECT_EQ(tree.first_free(MAX - 63), std::nullopt);
	// MAX - 64 is the last id of the leaf before the full one, so it is free.
	EXPECT_EQ(tree.first_free(MAX - 64), std::optional<std::uint64_t>(MAX - 64));
	EXPECT_EQ(tree.first_free(0), std::optional<std::uint64_t>(0));
	tree.remove(MAX - 1);
	EXPECT_EQ(tree.first_free(MAX - 63), std::optional<std::uint64_t>(MAX - 1));
	// The search does not wrap: from MAX it misses MAX - 1, although that id is free now.
	EXPECT_EQ(tree.first_free(MAX), std::nullopt);
}

/* random ids, dense and sparse, against a std::map */
TEST(Id_radix_tree, random_insertions_and_removals_agree_with_an_ordered_map)
{
	Id_radix_tree tree;
	std::map<std::uint64_t, void *> model;
	// The fixed seed makes every run use the same sequence.
	std::mt19937_64 rng(12);
	auto random_id = [&]() -> std::uint64_t {
		switch (rng() % 4) {
		case 0:
			return rng() % 300; /* dense: full leaves */
		case 1:
			// Gives 2^6, 2^12 and so on up to 2^60, each shifted by -2 to +1; around 64 these are
			// the ids 62 to 65.
			return (std::uint64_t(1) << (6 * (1 + rng() % 10))) - 2 +
			       rng() % 4; /* boundaries */
		case 2:
			return MAX - rng() % 130; /* the top of the range */
		default:
			// The random shift varies the number of bits, so that ids of many heights occur.
			return rng() >> (rng() % 64); /* sparse */
		}
	};
	for (int round = 0; round < 20000; round++) {
		std::uint64_t const id = random_id();
		bool const present = model.count(id) != 0;
		// About half of the ids already present are removed. The others go on to an insertion that
		// the tree must refuse, and emplace() likewise keeps the map's old entry.
		if (present && rng() % 2) {
			tree.remove(id);
			model.erase(id);
		} else {
			ASSERT_EQ(tree.insert(id, value_of(id)), !present) << id;
			model.emplace(id, value_of(id));
		}
		// A second id, independent of the one just changed, also probes places the round did not
		// touch.
		std::uint64_t const x = random_id();
		ASSERT_EQ(tree.first_free(x), model_first_free(model, x)) << "from " << x;
		ASSERT_EQ(tree.find(x), model.count(x) ? value_of(x) : nullptr) << x;
		// Comparing the whole content is slow, so it is done only every thousandth round.
		if (round % 1000 == 0) {
			std::vector<void *> expected;
			for (auto const &[key, value] : model)
				expected.push_back(value);
			ASSERT_EQ(visited(tree), expected);
		}
	}
	ASSERT_EQ(tree.count(), model.size());
	std::vector<void *> expected;
	for (auto const &[key, value] : model)
		expected.push_back(value);
	EXPECT_EQ(visited(tree), expected);
	EXPECT_EQ(tree.first(), model.empty() ? nullptr : model.begin()->second);

	for (auto const &[key, value] : model)
		tree.remove(key);
	EXPECT_EQ(tree.count(), 0u);
	EXPECT_EQ(tree.height(), 0u);
}
