#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/failing_new/failing_new.h"
#include "orvane/framework/id_space.h"

namespace
{

struct Object;
using Space = Orvane::Id_space<Object>;

struct Object {
	Space::Element elem;

	Object(Space &space, std::uint64_t id) : elem(*this, space, Space::Id{id}) {}
};

} // namespace

/* Joining needs new nodes (a taller tree, a path down to the leaf); each
 * one that fails leaves the space as it was. */
TEST(Id_space_oom, a_failed_node_allocation_leaves_the_space_as_it_was)
{
	Space space;
	Object a(space, 5), b(space, 70);
	/* a new leaf; a new root and a path of two; a taller tree by five */
	std::uint64_t const ids[] = {130, 4096 + 3, std::uint64_t(1) << 40};
	std::optional<Object> joined_ones[std::size(ids)];
	for (std::size_t i = 0; i < std::size(ids); i++) {
		std::uint64_t const id = ids[i];
		std::optional<Object> &o = joined_ones[i];
		bool joined = false;
		for (long nth = 1; !joined; nth++) {
			ASSERT_LT(nth, 20) << id;
			Failing_new::arm(nth);
			try {
				o.emplace(space, id);
			} catch (std::bad_alloc const &) {
			}
			bool const failed = Failing_new::disarm();
			joined = o.has_value();
			ASSERT_EQ(joined, !failed) << id << " at allocation " << nth;
			if (!joined) {
				EXPECT_EQ(space.count(), 2 + i);
				EXPECT_EQ(space.find({id}), nullptr);
				EXPECT_EQ(space.find({5}), &a);
				EXPECT_EQ(space.find({70}), &b);
				std::vector<std::uint64_t> seen;
				space.for_each(
				        [&](Object &x) { seen.push_back(x.elem.id().value); });
				std::vector<std::uint64_t> expected{5, 70};
				expected.insert(expected.end(), ids, ids + i);
				std::sort(expected.begin(), expected.end());
				EXPECT_EQ(seen, expected);
			} else {
				EXPECT_GT(nth, 1)
				        << id
				        << ": joining without a failed attempt tested nothing";
				EXPECT_EQ(space.find({id}), &*o);
			}
		}
	}
}
