/* Atomic requests: collecting items, growth, duplicates, merges, and the
 * commit's sorted, de-duplicated per-object arrays. */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "mode/atomic_items.h"
#include "mode_device.h"
#include "orvane/libc.h"

using namespace Mode_test;

namespace
{

// The number of whole items that fit in one page. The division drops the rest: 4096 / 24 gives
// 170, with 16 bytes left over.
std::uint32_t page_items()
{
	return static_cast<std::uint32_t>(orvane_libc_getpagesize()) / 24;
}

/* Makes every growth of an item array fail while alive. */
struct Failing_realloc {
	// The initializer runs before the constructor's body, so this keeps the function that was
	// installed before the failing one.
	void *(*saved)(void *, std::size_t) = zil_mode_realloc;
	Failing_realloc()
	{
		zil_mode_realloc = [](void *, std::size_t) -> void * { return nullptr; };
	}
	// The hook is global, so the tests hold this object in a block of its own; leaving the block
	// makes growth work again.
	~Failing_realloc() { zil_mode_realloc = saved; }
};

// Owns one request for the length of a scope. The conversion operator lets it be passed straight
// to the C functions, and the arrow reaches the request's fields.
struct Request_ptr {
	zilModeAtomicRequest *req = zilModeAtomicAlloc();
	~Request_ptr() { zilModeAtomicFree(req); }
	zilModeAtomicRequest *operator->() const { return req; }
	operator zilModeAtomicRequest *() const { return req; }
};

using Triple = std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>;

// Copies the items below the request's cursor as (object, property, value). Slots past the cursor
// may still hold old data and are left out, and so is the index stored in each item, which
// cursors_of() returns.
std::vector<Triple> items_of(zilModeAtomicRequest const *req)
{
	std::vector<Triple> out;
	for (std::uint32_t i = 0; i < req->cursor; i++)
		out.emplace_back(req->items[i].object_id, req->items[i].property_id,
		                 req->items[i].value);
	return out;
}

// Each item records its own index, separate from the request's cursor, which counts the items in
// use.
std::vector<std::uint32_t> cursors_of(zilModeAtomicRequest const *req)
{
	std::vector<std::uint32_t> out;
	for (std::uint32_t i = 0; i < req->cursor; i++)
		out.push_back(req->items[i].cursor);
	return out;
}

TEST(Atomic_request, starts_empty)
{
	Request_ptr req;
	ASSERT_NE(req.req, nullptr);
	EXPECT_EQ(req->cursor, 0u);
	EXPECT_EQ(req->size_items, 0u);
	EXPECT_EQ(req->items, nullptr);
	EXPECT_EQ(zilModeAtomicGetCursor(req), 0);
	zilModeAtomicFree(nullptr);

	// Makes the next allocation fail; the call with 0 further down switches this off again, so
	// that later allocations succeed.
	zil_alloc_fail_nth(1);
	// Cleared first, so that ENOMEM below can only come from this call.
	errno = 0;
	EXPECT_EQ(zilModeAtomicAlloc(), nullptr);
	EXPECT_EQ(errno, ENOMEM);
	zil_alloc_fail_nth(0);
}

TEST(Atomic_request, add_grows_by_a_page_of_items_when_full)
{
	Request_ptr req;
	// The literal holds only for 4096-byte pages; the rest of the test uses page_items() and works
	// with other page sizes.
	if (orvane_libc_getpagesize() == 4096) {
		EXPECT_EQ(page_items(), 170u);
	}
	// A successful add returns the new number of items, and the first one allocates a whole page
	// of them.
	EXPECT_EQ(zilModeAtomicAddProperty(req, 5, 3, 11), 1);
	EXPECT_EQ(req->size_items, page_items());
	// Fills the array to its last slot without growing it: with 170 slots, i runs from 1 to 169
	// and the returned counts from 2 to 170.
	for (std::uint32_t i = 1; i < page_items(); i++)
		ASSERT_EQ(zilModeAtomicAddProperty(req, 5, 100 + i, i), static_cast<int>(i + 1));
	EXPECT_EQ(req->size_items, page_items());
	// One item too many: the capacity grows by another page, from 170 to 340, and the items
	// already there must survive the move.
	EXPECT_EQ(zilModeAtomicAddProperty(req, 6, 1, 0), static_cast<int>(page_items() + 1));
	EXPECT_EQ(req->size_items, 2 * page_items());
	for (std::uint32_t i = 0; i < req->cursor; i++)
		ASSERT_EQ(req->items[i].cursor, i);
	EXPECT_EQ(req->items[0].object_id, 5u);
	EXPECT_EQ(req->items[0].property_id, 3u);
	EXPECT_EQ(req->items[0].value, 11u);
}

TEST(Atomic_request, invalid_adds_change_nothing)
{
	Request_ptr fresh;
	// Object 0 and property 0 are both refused. On a fresh request this also shows that the check
	// comes before the allocation, as no array appears.
	EXPECT_EQ(zilModeAtomicAddProperty(fresh, 0, 5, 1), -EINVAL);
	EXPECT_EQ(zilModeAtomicAddProperty(fresh, 5, 0, 1), -EINVAL);
	EXPECT_EQ(fresh->cursor, 0u);
	EXPECT_EQ(fresh->size_items, 0u); /* refused before any growth */
	EXPECT_EQ(fresh->items, nullptr);

	Request_ptr req;
	// The same refusals are repeated on a request that holds an item, which must stay as it is.
	zilModeAtomicAddProperty(req, 5, 3, 11);
	EXPECT_EQ(zilModeAtomicAddProperty(nullptr, 5, 3, 1), -EINVAL);
	EXPECT_EQ(zilModeAtomicAddProperty(req, 0, 5, 1), -EINVAL);
	EXPECT_EQ(zilModeAtomicAddProperty(req, 5, 0, 1), -EINVAL);
	EXPECT_EQ(items_of(req), (std::vector<Triple>{{5, 3, 11}}));
}

TEST(Atomic_request, a_failed_growth_keeps_the_request)
{
	Request_ptr req;
	{
		Failing_realloc failing;
		EXPECT_EQ(zilModeAtomicAddProperty(req, 5, 3, 11), -ENOMEM);
	}
	EXPECT_EQ(req->size_items, 0u);
	EXPECT_EQ(req->items, nullptr);
	EXPECT_EQ(req->cursor, 0u);

	// Fills the array exactly, so that the next add has to grow it. The property is i + 1 because
	// property 0 would be refused.
	for (std::uint32_t i = 0; i < page_items(); i++)
		zilModeAtomicAddProperty(req, 5, i + 1, i);
	zilModeAtomicItem *items = req->items;
	{
		Failing_realloc failing;
		EXPECT_EQ(zilModeAtomicAddProperty(req, 6, 1, 0), -ENOMEM);
	}
	// A failed realloc leaves the old block valid. The request must keep its pointer, since
	// overwriting it with null would lose the items and leak the block.
	EXPECT_EQ(req->items, items);
	EXPECT_EQ(req->size_items, page_items());
	EXPECT_EQ(req->cursor, page_items());
}

TEST(Atomic_request, cursor_can_be_moved_back_to_a_position_it_had)
{
	Request_ptr req;
	zilModeAtomicAddProperty(req, 5, 1, 10);
	int one = zilModeAtomicGetCursor(req);
	zilModeAtomicAddProperty(req, 5, 2, 20);
	zilModeAtomicAddProperty(req, 5, 3, 30);
	EXPECT_EQ(zilModeAtomicGetCursor(req), 3);
	// Going back to 1 drops properties 2 and 3 from use. The next add then takes the second slot
	// and returns 2, not 4.
	zilModeAtomicSetCursor(req, one);
	EXPECT_EQ(zilModeAtomicGetCursor(req), 1);
	EXPECT_EQ(zilModeAtomicAddProperty(req, 6, 4, 40), 2);
	EXPECT_EQ(items_of(req), (std::vector<Triple>{{5, 1, 10}, {6, 4, 40}}));

	EXPECT_EQ(zilModeAtomicGetCursor(nullptr), -EINVAL);
	zilModeAtomicSetCursor(nullptr, 0);
}

TEST(Atomic_request, cursor_beyond_the_items_is_ignored)
{
	Request_ptr req;
	zilModeAtomicAddProperty(req, 5, 1, 10);
	// This is past the capacity, not merely past the one item in use: 171 where a 4096-byte page
	// gives 170 slots. It and the negative position leave the cursor at 1.
	zilModeAtomicSetCursor(req, static_cast<int>(req->size_items) + 1);
	zilModeAtomicSetCursor(req, -1);
	EXPECT_EQ(zilModeAtomicGetCursor(req), 1);
}

TEST(Atomic_request, duplicate_copies_the_items_in_use)
{
	Request_ptr req;
	zilModeAtomicAddProperty(req, 5, 1, 10);
	zilModeAtomicAddProperty(req, 6, 2, 20);
	zilModeAtomicAddProperty(req, 7, 3, 30);
	// The third item stays in the array but is no longer in use, which lets the test tell a copy
	// of the used items from a copy of the whole array.
	zilModeAtomicSetCursor(req, 2);

	zilModeAtomicRequest *copy = zilModeAtomicDuplicate(req);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->cursor, 2u);
	// The copy has the full capacity of the original, although only two items are carried over.
	EXPECT_EQ(copy->size_items, req->size_items);
	EXPECT_NE(copy->items, req->items);
	EXPECT_EQ(items_of(copy), items_of(req));
	EXPECT_EQ(copy->items[2].object_id, 0u); /* beyond the cursor: zero */
	zilModeAtomicFree(copy);

	EXPECT_EQ(zilModeAtomicDuplicate(nullptr), nullptr);
	// A request that never grew has no array, and its duplicate must not have one either.
	Request_ptr empty;
	copy = zilModeAtomicDuplicate(empty);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->size_items, 0u);
	EXPECT_EQ(copy->items, nullptr);
	zilModeAtomicFree(copy);

	// The callback runs with one allocation after another failing until it reports success. It
	// frees the copy in both outcomes, as a null request is accepted.
	unsigned long n = sweep_allocations([&req] {
		zilModeAtomicRequest *copy = zilModeAtomicDuplicate(req);
		zilModeAtomicFree(copy);
		return copy != nullptr;
	});
	// Two allocations: the request itself and its item array.
	EXPECT_EQ(n, 2u);
}

TEST(Atomic_request, merge_appends_with_new_indices)
{
	Request_ptr base, augment;
	zilModeAtomicAddProperty(base, 5, 1, 10);
	zilModeAtomicAddProperty(base, 5, 2, 20);
	zilModeAtomicAddProperty(augment, 6, 1, 30);
	zilModeAtomicAddProperty(augment, 6, 2, 40);
	zilModeAtomicAddProperty(augment, 7, 1, 50);
	auto augment_before = items_of(augment);

	EXPECT_EQ(zilModeAtomicMerge(base, augment), 0);
	EXPECT_EQ(base->cursor, 5u);
	EXPECT_EQ(
	        items_of(base),
	        (std::vector<Triple>{{5, 1, 10}, {5, 2, 20}, {6, 1, 30}, {6, 2, 40}, {7, 1, 50}}));
	// Appended items are numbered anew: augment's 0, 1 and 2 become 2, 3 and 4 in base, while
	// augment keeps its own numbers.
	EXPECT_EQ(cursors_of(base), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
	EXPECT_EQ(items_of(augment), augment_before);
	EXPECT_EQ(cursors_of(augment), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(Atomic_request, merge_grows_to_exactly_the_items_needed)
{
	Request_ptr base, augment;
	zilModeAtomicAddProperty(augment, 6, 1, 30);
	zilModeAtomicAddProperty(augment, 6, 2, 40);
	zilModeAtomicAddProperty(augment, 7, 1, 50);
	EXPECT_EQ(zilModeAtomicMerge(base, augment), 0);
	// A merge does not round up to a page as an add does: an empty base that takes three items
	// gets three slots.
	EXPECT_EQ(base->size_items, 3u);
	EXPECT_EQ(zilModeAtomicMerge(base, augment), 0);
	EXPECT_EQ(base->size_items, 6u);
	EXPECT_EQ(cursors_of(base), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
	/* A request merged with itself doubles. */
	EXPECT_EQ(zilModeAtomicMerge(base, base), 0);
	// Here the array being grown is also the one being read, so 6 + 6 items must come out right
	// even if growing moves it.
	EXPECT_EQ(base->cursor, 12u);
	EXPECT_EQ(base->size_items, 12u);
	// The last item is the copy of item 5, object 7, but it carries its new index.
	EXPECT_EQ(base->items[11].object_id, 7u);
	EXPECT_EQ(base->items[11].cursor, 11u);
}

TEST(Atomic_request, merge_edge_cases)
{
	Request_ptr base, empty, augment;
	zilModeAtomicAddProperty(base, 5, 1, 10);
	zilModeAtomicAddProperty(augment, 6, 1, 30);
	// A null base is an error, while a null or empty augment simply adds nothing and returns 0.
	EXPECT_EQ(zilModeAtomicMerge(nullptr, augment), -EINVAL);
	EXPECT_EQ(zilModeAtomicMerge(base, nullptr), 0);
	EXPECT_EQ(zilModeAtomicMerge(base, empty), 0);
	EXPECT_EQ(items_of(base), (std::vector<Triple>{{5, 1, 10}}));

	// Merging into an empty request makes an array with one slot, already full. Base itself has a
	// page of slots, so a merge into it would not need to grow and the failing hook would not be
	// reached.
	Request_ptr exact;
	zilModeAtomicMerge(exact, base);
	zilModeAtomicItem *items = exact->items;
	{
		Failing_realloc failing;
		EXPECT_EQ(zilModeAtomicMerge(exact, augment), -ENOMEM);
	}
	EXPECT_EQ(exact->items, items);
	EXPECT_EQ(exact->size_items, 1u);
	EXPECT_EQ(items_of(exact), (std::vector<Triple>{{5, 1, 10}}));
}

/* What a commit sent, read from its arrays while the request runs. */
struct Commit {
	std::uint32_t flags = 0;
	// objs and count_props run in parallel; props and values hold the properties of the first
	// object, then those of the next. With counts {2, 1} the first two entries belong to objs[0].
	std::vector<std::uint32_t> objs, count_props, props;
	std::vector<std::uint64_t> values;
	// Starts at 1, so that a 0 seen in a test must have come from the request.
	std::uint64_t reserved = 1, user_data = 0;
};

// Records what each commit hands to the device, so that the tests can compare the arrays after
// zilModeAtomicCommit() has returned.
class Atomic_commit : public ::testing::Test
{
protected:
	Fake_device dev;
	std::vector<Commit> commits;
	Request_ptr req;

	void SetUp() override
	{
		dev.on(ZIL_IOCTL_MODE_ATOMIC, [this](Incoming_request &c) {
			auto &r = c.record<zil_mode_atomic>();
			Commit s;
			s.flags = r.flags;
			s.reserved = r.reserved;
			s.user_data = r.user_data;
			// The arrays are copied while the request is being handled, as the later checks cannot
			// count on the commit's memory still being there.
			s.objs = array_of(reinterpret_cast<std::uint32_t *>(r.objs_ptr),
			                  r.count_objs);
			s.count_props = array_of(
			        reinterpret_cast<std::uint32_t *>(r.count_props_ptr), r.count_objs);
			// The total number of properties is the sum of the per-object counts, and both
			// remaining arrays have that length: counts {1, 1} give 2.
			std::size_t n = 0;
			for (auto k : s.count_props)
				n += k;
			s.props = array_of(reinterpret_cast<std::uint32_t *>(r.props_ptr), n);
			s.values =
			        array_of(reinterpret_cast<std::uint64_t *>(r.prop_values_ptr), n);
			commits.push_back(s);
			return 0;
		});
	}
};

TEST_F(Atomic_commit, sorts_by_object_and_groups_its_properties)
{
	// Object 7 is added on both sides of object 5, with the same property twice. Sorting puts 5
	// first, and of the values 10 and 12 only the later one is sent.
	zilModeAtomicAddProperty(req, 7, 3, 10);
	zilModeAtomicAddProperty(req, 5, 3, 11);
	zilModeAtomicAddProperty(req, 7, 3, 12);
	// Only the address is passed on as user data; the value is never read.
	int cookie;
	EXPECT_EQ(zilModeAtomicCommit(fd, req, 0x0400, &cookie), 0);
	ASSERT_EQ(commits.size(), 1u);
	// Pins the request code as a literal, independent of the macro under which the handler was
	// registered.
	EXPECT_EQ(dev.last().code, 0xC03864BCu);
	EXPECT_EQ(commits[0].flags, 0x0400u);
	EXPECT_EQ(commits[0].reserved, 0u);
	EXPECT_EQ(commits[0].user_data, reinterpret_cast<std::uintptr_t>(&cookie));
	EXPECT_EQ(commits[0].objs, (std::vector<std::uint32_t>{5, 7}));
	EXPECT_EQ(commits[0].count_props, (std::vector<std::uint32_t>{1, 1}));
	EXPECT_EQ(commits[0].props, (std::vector<std::uint32_t>{3, 3}));
	EXPECT_EQ(commits[0].values, (std::vector<std::uint64_t>{11, 12}));
}

TEST_F(Atomic_commit, the_value_added_last_remains)
{
	// Three adds of one pair check that a whole run of duplicates collapses, not just two
	// neighbours.
	zilModeAtomicAddProperty(req, 7, 3, 1);
	zilModeAtomicAddProperty(req, 7, 3, 2);
	zilModeAtomicAddProperty(req, 7, 3, 3);
	EXPECT_EQ(zilModeAtomicCommit(fd, req, 0, nullptr), 0);
	ASSERT_EQ(commits.size(), 1u);
	EXPECT_EQ(commits[0].objs, (std::vector<std::uint32_t>{7}));
	EXPECT_EQ(commits[0].count_props, (std::vector<std::uint32_t>{1}));
	EXPECT_EQ(commits[0].props, (std::vector<std::uint32_t>{3}));
	EXPECT_EQ(commits[0].values, (std::vector<std::uint64_t>{3}));
}

TEST_F(Atomic_commit, leaves_the_callers_request_as_it_was_and_can_repeat)
{
	zilModeAtomicAddProperty(req, 9, 2, 1);
	zilModeAtomicAddProperty(req, 9, 1, 2);
	zilModeAtomicAddProperty(req, 9, 2, 3);
	// Snapshots of the items and of their indices: sorting or dropping duplicates in the caller's
	// own array would change one of them.
	auto before = items_of(req);
	auto cursors = cursors_of(req);
	EXPECT_EQ(zilModeAtomicCommit(fd, req, 0, nullptr), 0);
	EXPECT_EQ(zilModeAtomicCommit(fd, req, 0, nullptr), 0);
	EXPECT_EQ(items_of(req), before);
	EXPECT_EQ(cursors_of(req), cursors);
	ASSERT_EQ(commits.size(), 2u);
	// Property 1 moves ahead of property 2, which keeps its last value, 3, and not its first, 1.
	EXPECT_EQ(commits[0].props, (std::vector<std::uint32_t>{1, 2}));
	EXPECT_EQ(commits[0].values, (std::vector<std::uint64_t>{2, 3}));
	EXPECT_EQ(commits[1].values, commits[0].values);
}

TEST_F(Atomic_commit, sends_only_the_items_before_the_cursor)
{
	zilModeAtomicAddProperty(req, 5, 1, 10);
	zilModeAtomicAddProperty(req, 6, 2, 20);
	zilModeAtomicAddProperty(req, 7, 3, 30);
	// Only the first add stays in use; objects 6 and 7 must not reach the device.
	zilModeAtomicSetCursor(req, 1);
	EXPECT_EQ(zilModeAtomicCommit(fd, req, 0, nullptr), 0);
	ASSERT_EQ(commits.size(), 1u);
	EXPECT_EQ(commits[0].objs, (std::vector<std::uint32_t>{5}));
	EXPECT_EQ(commits[0].values, (std::vector<std::uint64_t>{10}));
}

TEST_F(Atomic_commit, null_and_empty_requests)
{
	EXPECT_EQ(zilModeAtomicCommit(fd, nullptr, 0, nullptr), -EINVAL);
	// With nothing to change the commit succeeds without sending a request, whereas a null request
	// is an error.
	EXPECT_EQ(zilModeAtomicCommit(fd, req, 0, nullptr), 0);
	EXPECT_EQ(dev.requests().size(), 0u);
}

TEST_F(Atomic_commit, matches_a_last_wins_model_on_random_requests)
{
	// The fixed seed makes a failing round repeatable with the same standard library.
	std::mt19937 rng(12345);
	for (int round = 0; round < 20; round++) {
		Request_ptr r;
		// The map is the model: its keys sort by object and then by property, and assigning to an
		// existing key replaces the value, just as a later add should.
		std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> model;
		// The range of objects widens with the rounds, from object 1 alone to objects 1 to 20.
		// That last round has at most 160 distinct pairs for up to 600 adds, so repeats are
		// common.
		std::uniform_int_distribution<std::uint32_t> obj(1, 1 + round), prop(1, 8);
		// At least one add, as an empty request would send nothing and the count below would fail.
		int n = 1 + static_cast<int>(rng() % 600);
		for (int i = 0; i < n; i++) {
			std::uint32_t o = obj(rng), p = prop(rng);
			std::uint64_t v = rng();
			zilModeAtomicAddProperty(r, o, p, v);
			model[{o, p}] = v;
		}
		commits.clear();
		ASSERT_EQ(zilModeAtomicCommit(fd, r, 0, nullptr), 0);
		ASSERT_EQ(commits.size(), 1u);
		Commit want;
		for (auto const &[key, value] : model) {
			// The map yields an object's properties one after another, so a change of object
			// starts a new entry whose count then grows from 0.
			if (want.objs.empty() || want.objs.back() != key.first) {
				want.objs.push_back(key.first);
				want.count_props.push_back(0);
			}
			want.count_props.back()++;
			want.props.push_back(key.second);
			want.values.push_back(value);
		}
		EXPECT_EQ(commits[0].objs, want.objs);
		EXPECT_EQ(commits[0].count_props, want.count_props);
		EXPECT_EQ(commits[0].props, want.props);
		EXPECT_EQ(commits[0].values, want.values);
	}
}

TEST_F(Atomic_commit, a_failed_commit_gives_the_negated_errno)
{
	zilModeAtomicAddProperty(req, 5, 1, 10);
	// The device refuses the request with EINVAL, and the caller gets that error back as a
	// negative return value.
	dev.fail(ZIL_IOCTL_MODE_ATOMIC, EINVAL);
	EXPECT_EQ(zilModeAtomicCommit(fd, req, 0, nullptr), -EINVAL);
}

TEST_F(Atomic_commit, failed_allocations_release_everything)
{
	// Two different objects, so that neither item is dropped as a duplicate.
	zilModeAtomicAddProperty(req, 5, 1, 10);
	zilModeAtomicAddProperty(req, 6, 1, 10);
	unsigned long n = sweep_allocations([this](Alloc_failure const &f) {
		std::size_t sent = commits.size();
		int result = zilModeAtomicCommit(fd, req, 0, nullptr);
		// nth is 0 in the run without a failure, where the commit is expected to succeed.
		if (f.nth != 0) {
			/* duplicate (2), then the table and four arrays */
			EXPECT_EQ(result, f.nth <= 2 ? -ENOMEM : -1);
			// Whichever allocation failed, nothing may have reached the device.
			EXPECT_EQ(commits.size(), sent);
		}
		return result == 0;
	});
	// Two allocations for the duplicate, one for the table and four for the arrays.
	EXPECT_EQ(n, 7u);
}

} // namespace
