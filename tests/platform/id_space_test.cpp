/*
 * Exercises an id space through a small object type whose element enters the space on construction
 * and leaves it on destruction. Because membership follows object lifetime, the tests end scopes
 * or reset unique pointers to free ids, then look at which id the next object gets. Later tests
 * cover lookup, ordered visiting, the loss of the space before its elements, and long mixed runs
 * on one and on several threads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "orvane/framework/id_space.h"
#include "host/testing/test_log.h"

namespace
{

struct Object;
using Space = Orvane::Id_space<Object>;

struct Object {
	int value;
	// Declared after value: members are built in order, so value is set before the element makes
	// the object reachable through the space, and the element goes first on destruction.
	Space::Element elem;

	Object(Space &space, int v) : value(v), elem(*this, space) {}
	// Three arguments mean an explicit id followed by the value; with two, the space picks the id.
	// Object(space, 7, 1) is id 7 holding 1.
	Object(Space &space, std::uint64_t id, int v) : value(v), elem(*this, space, Space::Id{id})
	{
	}
};

// Keeps the visiting order and does not sort, so callers can use the result to check the order of
// for_each as well as the ids.
std::vector<std::uint64_t> ids_of(Space &space)
{
	std::vector<std::uint64_t> ids;
	space.for_each([&](Object &o) { ids.push_back(o.elem.id().value); });
	return ids;
}

} // namespace

TEST(Id_space_test, first_ids_count_up_from_zero)
{
	Space space;
	Object a(space, 1), b(space, 2), c(space, 3);
	EXPECT_EQ(a.elem.id().value, 0u);
	EXPECT_EQ(b.elem.id().value, 1u);
	EXPECT_EQ(c.elem.id().value, 2u);
	EXPECT_EQ(space.count(), 3u);
}

TEST(Id_space_test, search_starts_at_the_last_id_handed_out_that_id_included)
{
	Space space;
	auto a = std::make_unique<Object>(space, 0);
	auto b = std::make_unique<Object>(space, 0);
	auto c = std::make_unique<Object>(space, 0); /* ids 0, 1, 2; last handed out: 2 */
	c.reset();                                   /* 2 is free again */
	Object d(space, 0);
	EXPECT_EQ(d.elem.id().value, 2u); /* the last id itself is tried first */

	a.reset(); /* 0 is free, but the search starts at 2 and goes up */
	Object e(space, 0);
	EXPECT_EQ(e.elem.id().value, 3u);
}

TEST(Id_space_test, search_skips_explicit_ids_and_wraps_at_the_limit)
{
	Space space(5);
	// Explicit ids do not move the starting point of the search: a still gets 0 after 3 and 4 have
	// been taken.
	Object x3(space, 3, 0), x4(space, 4, 0);
	auto a = std::make_unique<Object>(space, 0); /* 0 */
	Object b(space, 0), c(space, 0);             /* 1, 2 */
	Object d(space, 0);                          /* 3 and 4 taken: 5 */
	EXPECT_EQ(b.elem.id().value, 1u);
	EXPECT_EQ(c.elem.id().value, 2u);
	EXPECT_EQ(d.elem.id().value, 5u);
	a.reset();
	Object e(space, 0); /* wraps past the limit to 0 */
	EXPECT_EQ(e.elem.id().value, 0u);
}

TEST(Id_space_test, out_of_ids_when_every_id_up_to_the_limit_is_taken)
{
	Space space(2);
	Object a(space, 0), b(space, 0), c(space, 0);
	EXPECT_THROW(Object(space, 0), Space::Out_of_ids);
	// 3 is free but above the limit of 2, and this raises the same exception as a full space.
	EXPECT_THROW(Object(space, 3, 0), Space::Out_of_ids);
	EXPECT_EQ(space.count(), 3u);
}

TEST(Id_space_test, explicit_id_in_use_conflicts)
{
	Space space;
	Object a(space, 7, 1);
	EXPECT_THROW(Object(space, 7, 2), Space::Conflicting_id);
	EXPECT_EQ(space.count(), 1u);
	EXPECT_EQ(space.apply(Space::Id{7}, [](Object &o) { return o.value; }), 1);
}

TEST(Id_space_test, lookup_of_an_absent_id_raises_unknown_id)
{
	Space space;
	EXPECT_THROW(space.apply(Space::Id{0}, [](Object &) {}), Space::Unknown_id);
	{
		Object a(space, 0, 5);
		EXPECT_EQ(space.apply(Space::Id{0}, [](Object &o) { return o.value; }), 5);
	}
	EXPECT_THROW(space.apply(Space::Id{0}, [](Object &) {}), Space::Unknown_id);
	EXPECT_TRUE(space.empty());
}

TEST(Id_space, find_answers_the_object_or_null_without_raising)
{
	Space space;
	Object a(space, 10, 1), b(space, 20, 2);
	EXPECT_EQ(space.find({10}), &a);
	EXPECT_EQ(space.find({20}), &b);
	// Below both ids, between them, just above the larger, and the largest 64-bit value.
	for (std::uint64_t const absent : {0ull, 15ull, 21ull, ~0ull})
		EXPECT_EQ(space.find({absent}), nullptr) << absent;
	{
		Object c(space, 15, 3);
		EXPECT_EQ(space.find({15}), &c);
	}
	EXPECT_EQ(space.find({15}), nullptr) << "a removed element is no longer found";
}

TEST(Id_space_test, for_each_visits_in_ascending_id_order)
{
	Space space;
	std::vector<std::unique_ptr<Object>> objects;
	for (std::uint64_t id : {50u, 3u, 900u, 7u, 0u, 12u})
		objects.push_back(std::make_unique<Object>(space, id, 0));
	EXPECT_EQ(ids_of(space), (std::vector<std::uint64_t>{0, 3, 7, 12, 50, 900}));
}

TEST(Id_space_test, apply_any_tells_whether_there_was_an_element)
{
	Space space;
	int seen = 0;
	EXPECT_FALSE(space.apply_any([&](Object &o) { seen = o.value; }));
	Object a(space, 42);
	EXPECT_TRUE(space.apply_any([&](Object &o) { seen = o.value; }));
	EXPECT_EQ(seen, 42);
}

TEST(Id_space_test, destruction_with_elements_left_logs_and_detaches_them)
{
	Orvane::Host::Test_log::Capture capture;
	// Held by pointer so that the space can be destroyed while a still has its element in it.
	auto space = std::make_unique<Space>();
	auto a = std::make_unique<Object>(*space, 0);
	space.reset();
	auto lines = capture.take();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].level, Orvane::Log::Level::ERROR);
	EXPECT_EQ(lines[0].text, "ID space not empty at destruction time");
	a.reset(); /* its element is detached: no access to the gone space */
}

TEST(Id_space_test, many_insertions_and_removals_keep_ids_unique_and_findable)
{
	Space space;
	std::vector<std::unique_ptr<Object>> live;
	std::uint32_t seed = 1;
	for (int round = 0; round < 5000; round++) {
		// Unsigned arithmetic wraps, and the fixed seed gives the same sequence of insertions and
		// removals on each run.
		seed = seed * 1103515245 + 12345;
		if (!live.empty() && (seed >> 16) % 3 == 0) {
			live.erase(live.begin() + (seed >> 8) % live.size());
		} else {
			live.push_back(std::make_unique<Object>(space, round));
		}
	}
	std::vector<std::uint64_t> ids = ids_of(space);
	ASSERT_EQ(ids.size(), live.size());
	// Strictly ascending neighbours prove both the order and that no id occurs twice.
	for (std::size_t i = 1; i < ids.size(); i++)
		EXPECT_LT(ids[i - 1], ids[i]);
	for (auto const &o : live)
		EXPECT_EQ(space.apply(o->elem.id(), [](Object &x) { return x.value; }), o->value);
}

TEST(Id_space_test, elements_of_many_threads_get_distinct_ids)
{
	Space space;
	constexpr int threads = 8, per_thread = 2000;
	// Sized up front, so each thread grows its own inner vector without a lock and the outer one
	// never moves.
	std::vector<std::vector<std::unique_ptr<Object>>> kept(threads);
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&, t] {
			for (int i = 0; i < per_thread; i++) {
				kept[t].push_back(std::make_unique<Object>(space, t));
				/* every other one leaves again, so ids are handed out anew */
				if (i % 2)
					kept[t].erase(kept[t].begin() + (i / 2) % kept[t].size());
				// On an odd i the erased index i / 2 is the second to last: at i = 3 there are 3
				// objects and index 1 goes. So back() is still the object just made.
				EXPECT_EQ(space.apply(kept[t].back()->elem.id(),
				                      [](Object &o) { return o.value; }),
				          t);
			}
		});
	}
	for (auto &worker : workers)
		worker.join();

	std::vector<std::uint64_t> ids = ids_of(space);
	ASSERT_EQ(ids.size(), std::size_t(threads) * per_thread / 2);
	EXPECT_EQ(space.count(), ids.size());
	for (std::size_t i = 1; i < ids.size(); i++)
		EXPECT_LT(ids[i - 1], ids[i]);
	for (int t = 0; t < threads; t++)
		for (auto const &o : kept[t])
			EXPECT_EQ(space.apply(o->elem.id(), [](Object &x) { return x.value; }), t);
}
