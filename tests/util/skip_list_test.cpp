// The skip list: insertion, lookup, neighbours, iteration, deletion and its
// level, destruction, wrong magic, the dump, and a model test against
// std::map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/alloc_sweep.h"
#include "zil_utils.h"

namespace
{

using Zil::Test::Alloc_failure;
using Zil::Test::sweep_allocations;

void *value_of(uintptr_t v)
{
	// The pointers serve only as recognisable values to store and compare; the tests do not follow
	// them.
	return reinterpret_cast<void *>(v);
}

std::string pointer_text(const void *p)
{
	// The text comes from the C library's own %p, so the expected dump matches the addresses as
	// printf writes them.
	char text[32];
	std::snprintf(text, sizeof(text), "%p", p);
	return text;
}

class Skip_list : public testing::Test
{
protected:
	// When creation fails, the test body is skipped, but TearDown still runs and therefore checks
	// for null.
	void SetUp() override
	{
		list_ = zilSLCreate();
		ASSERT_NE(list_, nullptr);
	}
	void TearDown() override
	{
		if (list_) {
			// This must return 0, so a test that damages a magic has to restore it first.
			EXPECT_EQ(zilSLDestroy(list_), 0);
		}
	}
	// The handle is the list record, so the tests can follow its links and counters without going
	// through the functions under test.
	zilSkipList *record() const { return static_cast<zilSkipList *>(list_); }

	std::vector<unsigned long> iterate()
	{
		std::vector<unsigned long> keys;
		unsigned long key;
		void *value;
		// Both the end, 0, and an error, -1, stop the walk, so a refused list looks empty here.
		for (int r = zilSLFirst(list_, &key, &value); r == 1;
		     r = zilSLNext(list_, &key, &value))
			keys.push_back(key);
		return keys;
	}

	// The highest level any entry is linked at; 0 for an empty list.
	int highest_entry_level() const
	{
		int level = 0;
		// Level 0 links every entry, so one walk along it is enough. An entry with n levels has
		// links 0 to n - 1.
		for (zilSLEntry *e = record()->head->forward[0]; e; e = e->forward[0])
			level = std::max(level, e->levels - 1);
		return level;
	}

	// Checks the links: each level ascending and made of entries of the
	// level below, nothing linked above the list's level.
	void expect_well_formed() const
	{
		// The assertions leave only this function when they fail. A caller that must stop as well
		// wraps the call in ASSERT_NO_FATAL_FAILURE.
		const zilSLEntry *head = record()->head;
		ASSERT_EQ(head->levels, ZIL_SL_MAX_LEVEL + 1);
		ASSERT_EQ(record()->level, highest_entry_level());
		// Level 0 is left out because an empty list has level 0 and no link there.
		for (int i = 1; i <= record()->level; i++)
			ASSERT_NE(head->forward[i], nullptr) << "level " << i;
		for (int i = record()->level + 1; i <= ZIL_SL_MAX_LEVEL; i++)
			ASSERT_EQ(head->forward[i], nullptr) << "level " << i;
		int count = 0;
		for (const zilSLEntry *e = head->forward[0]; e; e = e->forward[0]) {
			ASSERT_EQ(e->magic, ZIL_SL_ENTRY_MAGIC);
			count++;
		}
		// The entries counted along level 0 must agree with the stored count, which insertion and
		// deletion keep up to date separately.
		ASSERT_EQ(record()->count, count);
		for (int i = 0; i <= record()->level; i++) {
			// This pointer walks level 0 and is not reset while level i is followed. So the
			// entries of level i must appear in level 0 in the same order; one that is missing or
			// out of order runs it to null and fails below.
			const zilSLEntry *below = head->forward[0];
			for (const zilSLEntry *e = head->forward[i]; e; e = e->forward[i]) {
				// An entry linked at level i needs more than i levels, or reading its forward[i]
				// would go past its links.
				ASSERT_GT(e->levels, i);
				if (e->forward[i]) {
					// Strictly less, so equal keys beside each other fail too.
					ASSERT_LT(e->key, e->forward[i]->key);
				}
				while (below && below != e)
					below = below->forward[0];
				ASSERT_EQ(below, e) << "level " << i << " key " << e->key;
			}
		}
	}

	void *list_ = nullptr;
};

TEST_F(Skip_list, new_list_is_empty_with_its_magic_first)
{
	EXPECT_EQ(record()->magic, 0xFACADE00u);
	EXPECT_EQ(record()->level, 0);
	EXPECT_EQ(record()->count, 0);
	EXPECT_EQ(record()->cursor, nullptr);
	const zilSLEntry *head = record()->head;
	EXPECT_EQ(head->magic, 0xFAB1EDu);
	EXPECT_EQ(head->key, 0u);
	EXPECT_EQ(head->value, nullptr);
	// Levels are numbered from 0 to ZIL_SL_MAX_LEVEL, so the head needs one link more than that
	// constant.
	EXPECT_EQ(head->levels, 17);
	for (int i = 0; i < 17; i++)
		EXPECT_EQ(head->forward[i], nullptr);
	// The number must survive, as zilSLFirst has no key to return from an empty list.
	unsigned long key = 5;
	void *value = value_of(6);
	EXPECT_EQ(zilSLFirst(list_, &key, &value), 0);
	EXPECT_EQ(key, 5ul);
}

TEST_F(Skip_list, iteration_returns_keys_in_ascending_order)
{
	// The keys go in out of order, so ascending output can only come from the list's own ordering.
	ASSERT_EQ(zilSLInsert(list_, 30, value_of(300)), 0);
	ASSERT_EQ(zilSLInsert(list_, 10, value_of(100)), 0);
	ASSERT_EQ(zilSLInsert(list_, 20, value_of(200)), 0);
	unsigned long key;
	void *value;
	for (unsigned long expected : {10ul, 20ul, 30ul}) {
		int r = expected == 10 ? zilSLFirst(list_, &key, &value)
		                       : zilSLNext(list_, &key, &value);
		ASSERT_EQ(r, 1);
		EXPECT_EQ(key, expected);
		EXPECT_EQ(value, value_of(expected * 10));
	}
	EXPECT_EQ(zilSLNext(list_, &key, &value), 0);
	// The end is lasting: another call returns 0 again instead of starting over.
	EXPECT_EQ(zilSLNext(list_, &key, &value), 0);
	EXPECT_EQ(iterate(), (std::vector<unsigned long>{10, 20, 30}));
	EXPECT_EQ(record()->count, 3);
}

TEST_F(Skip_list, keys_compare_unsigned)
{
	// As signed numbers, the first two would be -1 and the most negative value and would sort
	// before 0. Key 0 is an ordinary key, although the head also holds 0.
	for (unsigned long k : {~0ul, 1ul << 63, 5ul, 0ul})
		ASSERT_EQ(zilSLInsert(list_, k, value_of(1)), 0);
	EXPECT_EQ(iterate(), (std::vector<unsigned long>{0, 5, 1ul << 63, ~0ul}));
	expect_well_formed();
}

TEST_F(Skip_list, inserting_a_present_key_keeps_the_first_value)
{
	ASSERT_EQ(zilSLInsert(list_, 7, value_of(1)), 0);
	EXPECT_EQ(zilSLInsert(list_, 7, value_of(2)), 1);
	void *entry = nullptr;
	ASSERT_EQ(zilSLLookup(list_, 7, &entry), 0);
	// Lookup hands out the entry and not its value, so the value is read through the record.
	EXPECT_EQ(static_cast<zilSLEntry *>(entry)->value, value_of(1));
	EXPECT_EQ(record()->count, 1);
}

TEST_F(Skip_list, lookup_yields_the_entry_of_a_present_key_and_null_otherwise)
{
	ASSERT_EQ(zilSLInsert(list_, 100, value_of(0xABC)), 0);
	ASSERT_EQ(zilSLInsert(list_, 200, value_of(0xDEF)), 0);
	void *found = nullptr;
	ASSERT_EQ(zilSLLookup(list_, 200, &found), 0);
	auto *entry = static_cast<zilSLEntry *>(found);
	EXPECT_EQ(entry->magic, ZIL_SL_ENTRY_MAGIC);
	EXPECT_EQ(entry->key, 200u);
	EXPECT_EQ(entry->value, value_of(0xDEF));
	// A non-null start value shows that a miss writes null. The hash table differs: its lookup
	// returns 1 on a miss and leaves the variable alone.
	found = value_of(1);
	EXPECT_EQ(zilSLLookup(list_, 150, &found), -1);
	EXPECT_EQ(found, nullptr);
	found = value_of(1);
	EXPECT_EQ(zilSLLookup(list_, 0, &found), -1); // the head is no entry
	EXPECT_EQ(found, nullptr);
}

// One search in the list 10, 20, 30 with its expected answers. Without a smaller entry the
// previous key is 0 and its value null; without a following one the next key is the searched key
// and its value null.
struct Neighbour_case {
	const char *name;
	unsigned long key;
	// The expected result is 2 when an entry at or above the key exists and 1 when the key lies
	// beyond the last entry.
	int result;
	unsigned long prev_key;
	uintptr_t prev_value;
	unsigned long next_key;
	uintptr_t next_value;
};

/* Names the case in test listings instead of dumping its bytes. */
void PrintTo(const Neighbour_case &c, std::ostream *os)
{
	*os << c.name;
}

class Skip_list_neighbours : public Skip_list, public testing::WithParamInterface<Neighbour_case>
{
};

TEST_P(Skip_list_neighbours, reports_the_entries_around_the_key)
{
	// Each value is its key plus 1, so a value paired with the wrong key is noticed.
	for (unsigned long k : {10ul, 20ul, 30ul})
		ASSERT_EQ(zilSLInsert(list_, k, value_of(k + 1)), 0);
	const Neighbour_case &c = GetParam();
	// The number 1 is not an expected answer in any case, so an output that was not written fails
	// the comparison.
	unsigned long prev_key = 1, next_key = 1;
	void *prev_value = value_of(1), *next_value = value_of(1);
	EXPECT_EQ(
	        zilSLLookupNeighbors(list_, c.key, &prev_key, &prev_value, &next_key, &next_value),
	        c.result);
	EXPECT_EQ(prev_key, c.prev_key);
	EXPECT_EQ(prev_value, value_of(c.prev_value));
	EXPECT_EQ(next_key, c.next_key);
	EXPECT_EQ(next_value, value_of(c.next_value));
}

// A present key counts as the next entry, not the previous one: searching 20 gives 10 before and
// 20 after, while 25 gives 20 and 30.
INSTANTIATE_TEST_SUITE_P(Keys, Skip_list_neighbours,
                         testing::Values(Neighbour_case{"BelowAll", 5, 2, 0, 0, 10, 11},
                                         Neighbour_case{"Zero", 0, 2, 0, 0, 10, 11},
                                         Neighbour_case{"First", 10, 2, 0, 0, 10, 11},
                                         Neighbour_case{"Between", 25, 2, 20, 21, 30, 31},
                                         Neighbour_case{"Present", 20, 2, 10, 11, 20, 21},
                                         Neighbour_case{"Last", 30, 2, 20, 21, 30, 31},
                                         Neighbour_case{"AboveAll", 99, 1, 30, 31, 99, 0}),
                         [](const testing::TestParamInfo<Neighbour_case> &info) {
	                         // The test framework accepts only letters, digits and underscores
	                         // here, hence names such as BelowAll.
	                         return info.param.name;
                         });

TEST_F(Skip_list, neighbours_of_an_empty_list_are_the_head_alone)
{
	unsigned long prev_key = 1, next_key = 1;
	void *prev_value = value_of(1), *next_value = value_of(1);
	// With nothing to find on either side, the result is still 1 and all four outputs are written.
	EXPECT_EQ(zilSLLookupNeighbors(list_, 42, &prev_key, &prev_value, &next_key, &next_value),
	          1);
	EXPECT_EQ(prev_key, 0ul);
	EXPECT_EQ(prev_value, nullptr);
	EXPECT_EQ(next_key, 42ul);
	EXPECT_EQ(next_value, nullptr);
}

TEST_F(Skip_list, delete_removes_exactly_the_key)
{
	for (unsigned long k = 1; k <= 50; k++)
		ASSERT_EQ(zilSLInsert(list_, k * 10, value_of(k)), 0);
	// Keys 10 to 500 in steps of ten are present. The first deletion removes 250, the second finds
	// it gone, and 255 was never inserted.
	EXPECT_EQ(zilSLDelete(list_, 250), 0);
	EXPECT_EQ(zilSLDelete(list_, 250), 1);
	EXPECT_EQ(zilSLDelete(list_, 255), 1);
	void *found;
	EXPECT_EQ(zilSLLookup(list_, 250, &found), -1);
	// The direct neighbours of the deleted key must still be reachable, which needs the links
	// around the gap to be joined.
	ASSERT_EQ(zilSLLookup(list_, 240, &found), 0);
	ASSERT_EQ(zilSLLookup(list_, 260, &found), 0);
	EXPECT_EQ(record()->count, 49);
	expect_well_formed();
}

TEST_F(Skip_list, deleting_the_tallest_entries_lowers_the_level)
{
	std::mt19937_64 rng(3);
	// Entry heights are random, so keys are added until the list reaches level 3. A repeated key
	// returns 1, which is accepted here.
	while (record()->level < 3)
		ASSERT_NE(zilSLInsert(list_, rng() % 100000 + 1, nullptr), -1);
	// Delete, again and again, the entry that reaches highest: the level
	// follows down to the highest level still in use.
	while (record()->count > 0) {
		// The head's link at the current level leads to an entry of full height. If it was the
		// only one there, the level must drop; if others remain, it must stay. The level is read
		// anew each round.
		zilSLEntry *tallest = record()->head->forward[record()->level];
		ASSERT_NE(tallest, nullptr);
		ASSERT_EQ(zilSLDelete(list_, tallest->key), 0);
		ASSERT_NO_FATAL_FAILURE(expect_well_formed());
	}
	EXPECT_EQ(record()->level, 0);
	EXPECT_EQ(iterate(), std::vector<unsigned long>{});
}

TEST_F(Skip_list, deleting_the_only_entry_returns_to_level_zero)
{
	ASSERT_EQ(zilSLInsert(list_, 9, nullptr), 0);
	// Even a single entry is linked above level 0, so the level has to fall back after the
	// deletion.
	EXPECT_GE(record()->level, 1);
	ASSERT_EQ(zilSLDelete(list_, 9), 0);
	EXPECT_EQ(record()->level, 0);
	EXPECT_EQ(record()->count, 0);
	expect_well_formed();
}

TEST_F(Skip_list, level_rises_by_at_most_one_per_insertion)
{
	for (unsigned long k = 0; k < 2000; k++) {
		int before = record()->level;
		// 7919 and 2000 have no common factor, so the 2000 keys are all different and each insert
		// must return 0. They arrive scattered: 0, 1919, 1838 and so on.
		ASSERT_EQ(zilSLInsert(list_, k * 7919 % 2000, nullptr), 0);
		// However tall a new entry is drawn, the list may grow by only one level each time.
		ASSERT_LE(record()->level, before + 1);
		ASSERT_LE(record()->level, ZIL_SL_MAX_LEVEL);
	}
	EXPECT_GE(record()->level, 4); // 2000 draws reach 5 with near certainty
	expect_well_formed();
}

TEST_F(Skip_list, wrong_magic_is_refused_and_changes_nothing)
{
	ASSERT_EQ(zilSLInsert(list_, 1, value_of(1)), 0);
	// This is the magic of a destroyed list, so the calls below act as if the handle were used
	// after destruction.
	record()->magic = ZIL_SL_FREED_MAGIC;
	unsigned long key = 9, prev_key = 1, next_key = 1;
	void *value = value_of(9), *prev_value = value_of(1), *next_value = value_of(1);
	EXPECT_EQ(zilSLInsert(list_, 2, nullptr), -1);
	EXPECT_EQ(zilSLDelete(list_, 1), -1);
	// A refused lookup still writes null to its output, as a miss does.
	EXPECT_EQ(zilSLLookup(list_, 1, &value), -1);
	EXPECT_EQ(value, nullptr);
	// The result 0 tells a refusal from the normal results 1 and 2. Both keys are set to the
	// searched key and both values to null.
	EXPECT_EQ(zilSLLookupNeighbors(list_, 5, &prev_key, &prev_value, &next_key, &next_value),
	          0);
	EXPECT_EQ(prev_key, 5ul);
	EXPECT_EQ(next_key, 5ul);
	EXPECT_EQ(prev_value, nullptr);
	EXPECT_EQ(next_value, nullptr);
	EXPECT_EQ(zilSLFirst(list_, &key, &value), -1);
	// Unlike zilHashNext, this checks the magic on each step and reports -1.
	EXPECT_EQ(zilSLNext(list_, &key, &value), -1);
	EXPECT_EQ(zilSLDestroy(list_), -1);
	EXPECT_EQ(key, 9ul);
	// The entry inserted at the start must still be there, and TearDown needs the right magic to
	// destroy the list.
	record()->magic = ZIL_SL_MAGIC;
	EXPECT_EQ(iterate(), (std::vector<unsigned long>{1}));
}

TEST(Skip_list_null, every_operation_refuses_a_null_list)
{
	unsigned long key = 9, prev_key = 1, next_key = 1;
	void *value = value_of(9), *prev_value = value_of(1), *next_value = value_of(1);
	EXPECT_EQ(zilSLDestroy(nullptr), -1);
	EXPECT_EQ(zilSLInsert(nullptr, 2, nullptr), -1);
	EXPECT_EQ(zilSLDelete(nullptr, 1), -1);
	EXPECT_EQ(zilSLLookup(nullptr, 1, &value), -1);
	EXPECT_EQ(value, nullptr);
	EXPECT_EQ(zilSLLookupNeighbors(nullptr, 5, &prev_key, &prev_value, &next_key, &next_value),
	          0);
	EXPECT_EQ(prev_key, 5ul);
	EXPECT_EQ(next_key, 5ul);
	EXPECT_EQ(zilSLFirst(nullptr, &key, &value), -1);
	// A null list is an error here too, where the hash table's counterpart returns 0.
	EXPECT_EQ(zilSLNext(nullptr, &key, &value), -1);
}

TEST_F(Skip_list, destroy_of_a_damaged_list_fails_and_frees_nothing)
{
	for (unsigned long k = 1; k <= 5; k++)
		ASSERT_EQ(zilSLInsert(list_, k, nullptr), 0);
	void *found;
	// The fourth of five entries is damaged, so three sound ones come before it. Freeing while
	// walking would already have released those, so the entries must be checked before the first
	// is freed.
	ASSERT_EQ(zilSLLookup(list_, 4, &found), 0);
	auto *entry = static_cast<zilSLEntry *>(found);
	entry->magic = 0xBAD;
	EXPECT_EQ(zilSLDestroy(list_), -1);
	// The list is whole (the sanitizer build sees any early free).
	entry->magic = ZIL_SL_ENTRY_MAGIC;
	EXPECT_EQ(iterate(), (std::vector<unsigned long>{1, 2, 3, 4, 5}));
	expect_well_formed();
}

TEST_F(Skip_list, behaves_like_a_std_map_over_many_random_operations)
{
	std::map<unsigned long, void *> model;
	std::mt19937_64 rng(77);
	// Seven keys in eight come from 0 to 4095, which makes repeats and hits frequent; the others
	// cover the full range.
	auto random_key = [&] { return rng() % 8 ? rng() % 4096 : rng(); };
	for (int step = 0; step < 60000; step++) {
		unsigned long k = random_key();
		// Setting the lowest bit keeps each stored value from being null, so a null neighbour
		// value can only mean that there is no entry.
		void *v = value_of(rng() | 1);
		switch (rng() % 4) {
		case 0: {
			bool absent = model.find(k) == model.end();
			ASSERT_EQ(zilSLInsert(list_, k, v), absent ? 0 : 1);
			model.emplace(k, v);
			break;
		}
		case 1:
			// erase returns 1 when it removed the key and 0 otherwise; zilSLDelete reports the
			// same two outcomes as 0 and 1.
			ASSERT_EQ(zilSLDelete(list_, k), model.erase(k) ? 0 : 1);
			break;
		case 2: {
			void *found = value_of(1);
			auto it = model.find(k);
			ASSERT_EQ(zilSLLookup(list_, k, &found), it == model.end() ? -1 : 0);
			if (it == model.end()) {
				ASSERT_EQ(found, nullptr);
			} else {
				ASSERT_EQ(static_cast<zilSLEntry *>(found)->value, it->second);
			}
			break;
		}
		case 3: {
			unsigned long prev_key, next_key;
			void *prev_value, *next_value;
			int r = zilSLLookupNeighbors(list_, k, &prev_key, &prev_value, &next_key,
			                             &next_value);
			// lower_bound gives the first key not below k, which is the rule for the next entry.
			// The element before it is the previous one.
			auto next = model.lower_bound(k);
			// Nothing is smaller than k. In an empty model begin equals end, so this branch and
			// the one for a missing next entry both apply.
			if (next == model.begin()) {
				ASSERT_EQ(prev_key, 0ul);
				ASSERT_EQ(prev_value, nullptr);
			} else {
				ASSERT_EQ(prev_key, std::prev(next)->first);
				ASSERT_EQ(prev_value, std::prev(next)->second);
			}
			if (next == model.end()) {
				ASSERT_EQ(r, 1);
				ASSERT_EQ(next_key, k);
				ASSERT_EQ(next_value, nullptr);
			} else {
				ASSERT_EQ(r, 2);
				ASSERT_EQ(next_key, next->first);
				ASSERT_EQ(next_value, next->second);
			}
			break;
		}
		}
		// The costly checks run at every 5000th step, starting with step 0: first the links, then
		// the full contents.
		if (step % 5000 == 0) {
			ASSERT_NO_FATAL_FAILURE(expect_well_formed());
			std::map<unsigned long, void *> contents;
			unsigned long key;
			void *value;
			for (int r = zilSLFirst(list_, &key, &value); r == 1;
			     r = zilSLNext(list_, &key, &value))
				contents.emplace_hint(contents.end(), key, value);
			ASSERT_EQ(contents, model);
		}
	}
}

// ---- Dump -------------------------------------------------------------

std::string dump(void *list)
{
	testing::internal::CaptureStdout();
	zilSLDump(list);
	// Text still held in the stdio buffer must be written out before the captured output is read.
	std::fflush(stdout);
	return testing::internal::GetCapturedStdout();
}

TEST_F(Skip_list, dump_of_a_new_list_shows_the_head_with_seventeen_empty_levels)
{
	// The head is printed like an entry, with its key padded to eight hexadecimal digits and null
	// shown as (nil).
	std::string expected = "Level = 0, count = 0\n\nEntry " + pointer_text(record()->head) +
	                       " <0x00000000, (nil)> has 17 levels\n";
	for (int i = 0; i < 17; i++) {
		char line[32];
		std::snprintf(line, sizeof(line), "   %2d: (nil)\n", i);
		expected += line;
	}
	EXPECT_EQ(dump(list_), expected);
}

// A list put together by hand, so that its levels are known.
struct Entry_storage {
	// The block has room for the links behind the record. It starts zeroed, so the key is 0 and
	// the value and links are null until a test sets them.
	explicit Entry_storage(int levels)
	    : entry(static_cast<zilSLEntry *>(
	              std::calloc(1, sizeof(zilSLEntry) + levels * sizeof(zilSLEntry *))))
	{
		entry->magic = ZIL_SL_ENTRY_MAGIC;
		entry->levels = levels;
	}
	~Entry_storage() { std::free(entry); }
	zilSLEntry *entry;
};

TEST(Skip_list_dump, prints_every_entry_with_its_links)
{
	// The head reaches low at levels 0 and 1 and high at level 2; low leads to high at both its
	// levels, and high ends the list.
	Entry_storage head(17), low(2), high(3);
	head.entry->forward[0] = low.entry;
	head.entry->forward[1] = low.entry;
	head.entry->forward[2] = high.entry;
	low.entry->key = 0x10;
	low.entry->value = value_of(0x1234);
	low.entry->forward[0] = high.entry;
	low.entry->forward[1] = high.entry;
	// Nine hexadecimal digits show that the padding to eight is a minimum width and does not cut
	// longer keys.
	high.entry->key = 0x123456789;
	high.entry->value = nullptr;
	// The level is 2 because high has three levels, and the count of 2 leaves out the head.
	zilSkipList list{ZIL_SL_MAGIC, 2, 2, head.entry, nullptr};

	std::string h = pointer_text(head.entry), l = pointer_text(low.entry),
	            t = pointer_text(high.entry);
	std::string expected = "Level = 2, count = 2\n"
	                       "\nEntry " +
	                       h +
	                       " <0x00000000, (nil)> has 17 levels\n"
	                       "    0: " +
	                       l +
	                       " <0x00000010, 0x1234>\n"
	                       "    1: " +
	                       l +
	                       " <0x00000010, 0x1234>\n"
	                       "    2: " +
	                       t + " <0x123456789, (nil)>\n";
	// Levels 3 to 16 of the head are empty. Numbers below 10 get one more space, so they line up
	// in two columns.
	for (int i = 3; i < 17; i++)
		expected += (i < 10 ? "    " : "   ") + std::to_string(i) + ": (nil)\n";
	expected += "\nEntry " + l +
	            " <0x00000010, 0x1234> has  2 levels\n"
	            "    0: " +
	            t +
	            " <0x123456789, (nil)>\n"
	            "    1: " +
	            t +
	            " <0x123456789, (nil)>\n"
	            "\nEntry " +
	            t +
	            " <0x123456789, (nil)> has  3 levels\n"
	            "    0: (nil)\n"
	            "    1: (nil)\n"
	            "    2: (nil)\n";
	EXPECT_EQ(dump(&list), expected);

	// An entry with a wrong magic is reported and shown all the same.
	low.entry->magic = 0xC0FFEE;
	std::string damaged = expected;
	// The report comes before the blank line that opens the entry's block. Link lines do not
	// contain the word Entry, so the search finds low's own block.
	damaged.insert(damaged.find("\nEntry " + l),
	               "Bad magic: 0x00c0ffee (expected 0x00fab1ed)\n");
	EXPECT_EQ(dump(&list), damaged);
}

TEST(Skip_list_dump, a_list_with_a_wrong_magic_prints_only_the_report)
{
	Entry_storage head(17);
	zilSkipList list{ZIL_SL_FREED_MAGIC, 0, 0, head.entry, nullptr};
	// With a wrong list magic neither the level line nor the head is printed, although the head
	// here is intact.
	EXPECT_EQ(dump(&list), "Bad magic: 0xdecea5ed (expected 0xfacade00)\n");
}

/* A list built up and destroyed: whichever allocation fails (the record,
 * the head, an entry), the build reports it and destroying what was built
 * releases every entry. */
TEST(Skip_list_allocation, a_failed_build_releases_everything)
{
	unsigned long n = sweep_allocations([] {
		void *l = zilSLCreate();
		if (!l)
			return false;
		bool built = true;
		// The insert is called before the earlier outcome is looked at, so building goes on after
		// a failure and lists with missing keys are destroyed as well.
		for (unsigned long key : {30ul, 10ul, 20ul, 40ul})
			built = zilSLInsert(l, key, nullptr) == 0 && built;
		EXPECT_EQ(zilSLDestroy(l), 0);
		return built;
	});
	// The record, the head and four entries take one allocation each.
	EXPECT_EQ(n, 6u);
}

TEST(Skip_list_allocation, insert_that_cannot_allocate_gives_minus_1_and_changes_nothing)
{
	void *l = zilSLCreate();
	ASSERT_NE(l, nullptr);
	for (unsigned long key : {10ul, 30ul})
		ASSERT_EQ(zilSLInsert(l, key, nullptr), 0);
	auto *list = static_cast<zilSkipList *>(l);
	unsigned long n = sweep_allocations([l, list](Alloc_failure const &f) {
		// The level is read anew in each run, because heights are random and an earlier insert and
		// delete may have changed it.
		int level = list->level;
		int result = zilSLInsert(l, 20, nullptr);
		// In a failing run the level must not have been raised for an entry that was never linked.
		if (f.nth) {
			EXPECT_EQ(result, -1);
			EXPECT_EQ(list->level, level);
			EXPECT_EQ(list->count, 2);
		}
		unsigned long key;
		void *value;
		std::vector<unsigned long> keys;
		for (int r = zilSLFirst(l, &key, &value); r == 1; r = zilSLNext(l, &key, &value))
			keys.push_back(key);
		// The walk must show 20 in its place between 10 and 30 after success, and the old pair
		// untouched after failure.
		EXPECT_EQ(keys, result == 0 ? (std::vector<unsigned long>{10, 20, 30})
		                            : (std::vector<unsigned long>{10, 30}));
		// Deleting 20 brings the list back to its two entries. The deletion is attempted only
		// after a successful insert.
		return result == 0 && zilSLDelete(l, 20) == 0;
	});
	EXPECT_EQ(n, 1u);
	EXPECT_EQ(zilSLDestroy(l), 0);
}

} // namespace
