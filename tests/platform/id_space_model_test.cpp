/* The id space against a model of its numbering: explicit ids, the first
 * free id from the last one handed out, the wrap at the limit. */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "orvane/framework/id_space.h"

namespace
{

// Declared ahead because the space is named by the object type, while the object holds an element
// of that space.
struct Object;
using Space = Orvane::Id_space<Object>;

// An object enters the space through its element, under a given id or the next free one, and its
// destruction releases the id. When no id can be had, construction throws.
struct Object {
	Space::Element elem;

	explicit Object(Space &space) : elem(*this, space) {}
	Object(Space &space, std::uint64_t id) : elem(*this, space, Space::Id{id}) {}
};

std::vector<std::uint64_t> ids_of(Space &space)
{
	std::vector<std::uint64_t> ids;
	space.for_each([&](Object &o) { ids.push_back(o.elem.id().value); });
	return ids;
}

// The expected numbering. next is the last id handed out and not the one after it: if 5 was the
// last, the search yields 6 while 5 is in use, but 5 again once it is released.
struct Model {
	std::uint64_t limit;
	std::set<std::uint64_t> used{};
	std::uint64_t next = 0;

	std::optional<std::uint64_t> free_from(std::uint64_t x) const
	{
		// The limits used here are far below the largest integer, so x can pass the limit without
		// wrapping.
		while (x <= limit && used.count(x))
			x++;
		return x <= limit ? std::optional<std::uint64_t>(x) : std::nullopt;
	}

	std::optional<std::uint64_t> first_free() const
	{
		// Searches from next up to the limit first and then from 0, so an id is missed only if the
		// space is full.
		std::optional<std::uint64_t> id = free_from(next);
		return id ? id : free_from(0);
	}
};

} // namespace

/* the limit at a node boundary: the search wraps past full subtrees */
TEST(Id_space_numbering, search_wraps_at_a_limit_on_a_node_boundary)
{
	Space space(4095);
	std::map<std::uint64_t, std::unique_ptr<Object>> live;
	for (std::uint64_t i = 0; i <= 4095; i++) {
		auto o = std::make_unique<Object>(space);
		ASSERT_EQ(o->elem.id().value, i);
		live.emplace(i, std::move(o));
	}
	EXPECT_THROW(Object{space}, Space::Out_of_ids);
	live.erase(4000);
	live.erase(100);
	Object a(space); /* 4095 was the last one: 4096 is above the limit */
	EXPECT_EQ(a.elem.id().value, 100u);
	// The search goes on from 100, the id just given, and finds the next hole at 4000.
	Object b(space);
	EXPECT_EQ(b.elem.id().value, 4000u);
	EXPECT_THROW(Object{space}, Space::Out_of_ids);
	EXPECT_EQ(space.count(), 4096u);
}

TEST(Id_space_numbering, explicit_ids_at_the_top_of_the_range)
{
	Space space;
	constexpr std::uint64_t MAX = ~std::uint64_t(0);
	Object top(space, MAX), below(space, MAX - 1), low(space, 64);
	EXPECT_THROW(Object(space, MAX), Space::Conflicting_id);
	// The explicit ids did not move the start of the search, so the first automatic id is 0 and
	// not one near MAX.
	Object first(space);
	EXPECT_EQ(first.elem.id().value, 0u);
	EXPECT_EQ(space.find({MAX}), &top);
	EXPECT_EQ(space.find({MAX - 2}), nullptr);
	EXPECT_EQ(ids_of(space), (std::vector<std::uint64_t>{0, 64, MAX - 1, MAX}));
}

/* random creations (with and without an id) and removals under a small
 * limit, so that wraps, full spaces and conflicts happen often */
TEST(Id_space_numbering, random_use_agrees_with_the_model)
{
	for (std::uint64_t const limit :
	     {std::uint64_t(63), std::uint64_t(64), std::uint64_t(200)}) {
		// Declared before live, so that the objects are destroyed before the space they are in.
		Space space(limit);
		Model model{limit};
		std::map<std::uint64_t, std::unique_ptr<Object>> live;
		std::mt19937_64 rng(limit);
		for (int round = 0; round < 6000; round++) {
			// Of eight values, three remove, two create with an explicit id and three take the
			// next free one. A removal with nothing live becomes an explicit creation.
			unsigned const what = unsigned(rng() % 8);
			if (what < 3 && !live.empty()) {
				// Picks the first live id at or above a random one, or the lowest if there is
				// none.
				auto it = live.lower_bound(rng() % (limit + 1));
				if (it == live.end())
					it = live.begin();
				model.used.erase(it->first);
				live.erase(it);
			} else if (what < 5) {
				// Reaches up to limit + 2, so two of the possible ids lie above the limit and must
				// be refused.
				std::uint64_t const id = rng() % (limit + 3);
				if (id > limit) {
					ASSERT_THROW(Object(space, id), Space::Out_of_ids);
				} else if (model.used.count(id)) {
					ASSERT_THROW(Object(space, id), Space::Conflicting_id);
				} else {
					live.emplace(id, std::make_unique<Object>(space, id));
					model.used.insert(id);
				}
			} else {
				std::optional<std::uint64_t> const expected = model.first_free();
				if (!expected) {
					ASSERT_THROW(Object{space}, Space::Out_of_ids);
					continue;
				}
				auto o = std::make_unique<Object>(space);
				ASSERT_EQ(o->elem.id().value, *expected) << "round " << round;
				model.used.insert(*expected);
				// Only automatic ids move next; the explicit branch above leaves it alone.
				model.next = *expected;
				live.emplace(*expected, std::move(o));
			}
			ASSERT_EQ(space.count(), model.used.size());
		}
		// The set is sorted, so this also checks that for_each() visits in rising order of ids.
		EXPECT_EQ(ids_of(space),
		          std::vector<std::uint64_t>(model.used.begin(), model.used.end()));
		for (auto const &[id, o] : live)
			EXPECT_EQ(space.find({id}), o.get());
	}
}
