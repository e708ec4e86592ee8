// The hash table: where keys land, move-to-front, deletion inside chains,
// iteration, wrong magic, and a model test against std::unordered_map.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "support/alloc_sweep.h"
#include "zil_utils.h"

namespace
{

using Zil::Test::Alloc_failure;
using Zil::Test::sweep_allocations;

// The bucket of a key, computed here from the definition: the byte table is
// the first 256 values of the minimal standard generator seeded with 37.
unsigned model_bucket(uint64_t key)
{
	// The table is filled once, on the first call. The first draw from seed 37 is 37 * 48271 =
	// 1786027, and it becomes word 0.
	static const std::array<uint64_t, 256> bytes = [] {
		std::array<uint64_t, 256> t{};
		std::minstd_rand g(37);
		for (auto &b : t)
			b = g();
		return t;
	}();
	uint64_t h = 0;
	// Key 0 belongs to bucket 0, not to the bucket of word 0, which would be 1786027 modulo 512 =
	// 171.
	if (key == 0)
		return 0;
	// Bytes are taken from the lowest upwards and each round doubles the sum so far, so the
	// position of a byte counts. Key 256 has the bytes 0 and 1, whose words are 171 and 429 modulo
	// 512: 2 * 171 + 429 = 771, which leaves bucket 259. At most eight rounds of 31-bit words stay
	// below 2^39, so h cannot wrap.
	for (; key; key >>= 8)
		h = 2 * h + bytes[key & 0xFF];
	return unsigned(h & 0x1FF);
}

// count keys, starting from first upwards, that share bucket.
std::vector<unsigned long> keys_in_bucket(unsigned bucket, std::size_t count,
                                          unsigned long first = 1)
{
	std::vector<unsigned long> keys;
	// The keys come out distinct and ascending, so a test can insert them in order and know which
	// one went in last. The search ends only when count keys are found, so bucket must be below
	// 512.
	for (unsigned long k = first; keys.size() < count; k++) {
		if (model_bucket(k) == bucket)
			keys.push_back(k);
	}
	return keys;
}

void *value_of(uintptr_t v)
{
	// The tests use values as opaque bit patterns: they compare these pointers but do not
	// dereference them.
	return reinterpret_cast<void *>(v);
}

class Hash_table : public testing::Test
{
protected:
	void SetUp() override
	{
		// A fatal failure here keeps the test body from running, so the tests can use table_
		// without a check of their own.
		table_ = zilHashCreate();
		ASSERT_NE(table_, nullptr);
	}
	void TearDown() override
	{
		// TearDown also runs after a failed SetUp, when there is no table to destroy.
		if (table_) {
			// Destroying must succeed, so a test that overwrites the magic has to put it back
			// before it ends.
			EXPECT_EQ(zilHashDestroy(table_), 0);
		}
	}
	// The handle is the record itself, which lets the tests read chains and counters and damage
	// the magic directly.
	zilHashTable *record() const { return static_cast<zilHashTable *>(table_); }

	// The bucket whose chain holds key, -1 when none does.
	int bucket_holding(unsigned long key) const
	{
		// The chains are walked by hand because zilHashLookup would move the entry to the head and
		// change the counters.
		for (int b = 0; b < ZIL_HASH_SIZE; b++) {
			for (zilHashEntry *e = record()->buckets[b]; e; e = e->next)
				if (e->key == key)
					return b;
		}
		return -1;
	}
	std::vector<unsigned long> chain(unsigned bucket) const
	{
		// Keys are listed from the head of the chain to its tail, and reading them leaves the
		// order as it is.
		std::vector<unsigned long> keys;
		for (zilHashEntry *e = record()->buckets[bucket]; e; e = e->next)
			keys.push_back(e->key);
		return keys;
	}
	std::vector<unsigned long> iterate()
	{
		std::vector<unsigned long> keys;
		unsigned long key;
		void *value;
		// Any result other than 1 ends the walk, so an error from zilHashFirst gives an empty list
		// just as an empty table does.
		for (int r = zilHashFirst(table_, &key, &value); r == 1;
		     r = zilHashNext(table_, &key, &value))
			keys.push_back(key);
		return keys;
	}

	void *table_ = nullptr;
};

TEST_F(Hash_table, new_table_is_empty_with_its_magic_first)
{
	// The number is written out instead of using ZIL_HASH_MAGIC, so a changed constant is noticed
	// here.
	EXPECT_EQ(record()->magic, 0xDEADBEEFu);
	for (zilHashEntry *head : record()->buckets)
		EXPECT_EQ(head, nullptr);
	// Both start with recognisable contents, to show that zilHashFirst writes to neither when
	// there is no entry.
	unsigned long key = 7;
	void *value = value_of(9);
	EXPECT_EQ(zilHashFirst(table_, &key, &value), 0);
	EXPECT_EQ(key, 7ul);
	EXPECT_EQ(value, value_of(9));
}

// A key and the bucket it must land in, given as plain numbers so that these cases do not depend
// on model_bucket.
struct Bucket_case {
	unsigned long key;
	int bucket;
};

// Joining the fixture with the parameter interface gives each case a fresh table with a single key
// in it.
class Hash_bucket : public Hash_table, public testing::WithParamInterface<Bucket_case>
{
};

TEST_P(Hash_bucket, key_lands_in_its_bucket)
{
	ASSERT_EQ(zilHashInsert(table_, GetParam().key, value_of(1)), 0);
	EXPECT_EQ(bucket_holding(GetParam().key), GetParam().bucket);
}

// Key 0 covers the special case, 255 the last one-byte key and 256 the first key of two bytes.
INSTANTIATE_TEST_SUITE_P(KnownKeys, Hash_bucket,
                         testing::Values(Bucket_case{0, 0}, Bucket_case{1, 429},
                                         Bucket_case{2, 308}, Bucket_case{255, 309},
                                         Bucket_case{256, 259}));

TEST_F(Hash_table, each_byte_key_lands_at_its_byte_table_word)
{
	// A key of one byte k is hashed to the byte table's word k alone: the
	// (k + 1)-th value of the generator seeded with 37, modulo 512.
	std::minstd_rand generator(37);
	// Word 0 has to be drawn too, although no key uses it, or each later word would sit one place
	// too low.
	std::vector<unsigned> expected(256);
	for (unsigned &bucket : expected)
		bucket = unsigned(generator() % 512);
	// Counting starts at 1 because key 0 goes to bucket 0 without using the byte table.
	for (unsigned long key = 1; key < 256; key++)
		ASSERT_EQ(zilHashInsert(table_, key, value_of(key)), 0);
	for (unsigned long key = 1; key < 256; key++)
		EXPECT_EQ(bucket_holding(key), int(expected[key])) << "key " << key;
}

TEST_F(Hash_table, buckets_follow_the_byte_table_of_seed37)
{
	// Keys with zero bytes below, between and above their non-zero ones.
	std::vector<unsigned long> keys = {
	        0x100, 0x10000, 0x1000001, 0xFF00FF00, 0x8000000000000000ul, 0x0102030405060708ul,
	        ~0ul};
	std::mt19937_64 rng(6);
	// The shift runs from 0 to 63, so the keys range from full 64-bit values down to a single bit.
	// Short keys can repeat, which is why the insert results below are not compared with 0.
	for (int i = 0; i < 200; i++)
		keys.push_back(rng() >> (i % 64));
	for (unsigned long key : keys)
		zilHashInsert(table_, key, value_of(1));
	for (unsigned long key : keys)
		EXPECT_EQ(bucket_holding(key), int(model_bucket(key))) << std::hex << key;
}

TEST_F(Hash_table, lookup_finds_values_and_leaves_misses_untouched)
{
	ASSERT_EQ(zilHashInsert(table_, 42, value_of(0x4242)), 0);
	void *value = nullptr;
	EXPECT_EQ(zilHashLookup(table_, 42, &value), 0);
	EXPECT_EQ(value, value_of(0x4242));
	// A miss returns 1 and must leave the caller's variable alone, so it is set to something other
	// than the stored value first.
	value = value_of(5);
	EXPECT_EQ(zilHashLookup(table_, 43, &value), 1);
	EXPECT_EQ(value, value_of(5));
}

TEST_F(Hash_table, inserting_a_present_key_keeps_the_first_value)
{
	ASSERT_EQ(zilHashInsert(table_, 1000, value_of(1)), 0);
	// The result 1 means the key was already there. It is not an error, which would be -1.
	EXPECT_EQ(zilHashInsert(table_, 1000, value_of(2)), 1);
	void *value = nullptr;
	EXPECT_EQ(zilHashLookup(table_, 1000, &value), 0);
	EXPECT_EQ(value, value_of(1));
	// One entry in the iteration shows that the refused insert did not add a second entry behind
	// the first.
	EXPECT_EQ(iterate().size(), 1u);
}

TEST_F(Hash_table, new_entries_go_to_the_head_of_their_chain)
{
	auto keys = keys_in_bucket(77, 3);
	for (unsigned long k : keys)
		ASSERT_EQ(zilHashInsert(table_, k, value_of(k)), 0);
	// Insertion puts each entry in front, so the chain reads in the reverse of insertion order.
	EXPECT_EQ(chain(77), (std::vector<unsigned long>{keys[2], keys[1], keys[0]}));
}

TEST_F(Hash_table, lookup_moves_the_found_entry_to_the_head)
{
	auto keys = keys_in_bucket(200, 3);
	for (unsigned long k : keys)
		ASSERT_EQ(zilHashInsert(table_, k, value_of(k)), 0);
	void *value = nullptr;
	// keys[1] sits second in the chain keys[2], keys[1], keys[0].
	ASSERT_EQ(zilHashLookup(table_, keys[1], &value), 0);
	EXPECT_EQ(value, value_of(keys[1]));
	// The found entry is taken out of the middle and put in front, so keys[2] and keys[0] keep
	// their relative order.
	EXPECT_EQ(chain(200), (std::vector<unsigned long>{keys[1], keys[2], keys[0]}));
	// An iteration right after the lookup returns it first.
	EXPECT_EQ(iterate(), (std::vector<unsigned long>{keys[1], keys[2], keys[0]}));
	// The last entry moves as well, and the others keep their order.
	ASSERT_EQ(zilHashLookup(table_, keys[0], &value), 0);
	EXPECT_EQ(chain(200), (std::vector<unsigned long>{keys[0], keys[1], keys[2]}));
}

TEST_F(Hash_table, lookups_count_where_they_found_the_key)
{
	auto keys = keys_in_bucket(5, 2);
	for (unsigned long k : keys)
		ASSERT_EQ(zilHashInsert(table_, k, value_of(k)), 0);
	// The count is kept as a base, because inserts look for the key first and thereby add misses
	// of their own.
	uint64_t misses_after_inserts = record()->not_found_count;
	EXPECT_EQ(misses_after_inserts, 2u); // each insert looked first
	void *value;
	// The last key inserted is at the head, so this lookup raises found_at_head_count. The next
	// one finds keys[0] in second place and raises found_deeper_count, and its repeat finds the
	// same key at the head: two head hits and one deeper hit in all.
	zilHashLookup(table_, keys[1], &value); // at the head
	zilHashLookup(table_, keys[0], &value); // second, moves up
	zilHashLookup(table_, keys[0], &value); // now at the head
	// This key is larger than both stored keys, so it is certainly absent and adds exactly one
	// miss.
	zilHashLookup(table_, keys[1] + 512 * 1000, &value);
	EXPECT_EQ(record()->found_at_head_count, 2u);
	EXPECT_EQ(record()->found_deeper_count, 1u);
	EXPECT_EQ(record()->not_found_count, misses_after_inserts + 1);
}

TEST_F(Hash_table, deleting_deep_in_a_chain_removes_only_that_entry)
{
	// Five entries allow a deletion at the tail and then one in the middle, where the entry before
	// must be linked to the one after.
	auto keys = keys_in_bucket(300, 5);
	for (unsigned long k : keys)
		ASSERT_EQ(zilHashInsert(table_, k, value_of(k)), 0);
	// Chain: keys[4] ... keys[0]; keys[0] is the deepest.
	ASSERT_EQ(zilHashDelete(table_, keys[0]), 0);
	EXPECT_EQ(chain(300), (std::vector<unsigned long>{keys[4], keys[3], keys[2], keys[1]}));
	ASSERT_EQ(zilHashDelete(table_, keys[2]), 0);
	EXPECT_EQ(chain(300), (std::vector<unsigned long>{keys[4], keys[3], keys[1]}));
	void *value;
	EXPECT_EQ(zilHashLookup(table_, keys[0], &value), 1);
	EXPECT_EQ(zilHashLookup(table_, keys[2], &value), 1);
	// Each of these hits also reorders the chain, so the survivors must stay reachable while it
	// changes.
	for (unsigned long k : {keys[1], keys[3], keys[4]}) {
		ASSERT_EQ(zilHashLookup(table_, k, &value), 0);
		EXPECT_EQ(value, value_of(k));
	}
	// A second deletion of the same key returns 1, as for a key that was never there.
	EXPECT_EQ(zilHashDelete(table_, keys[2]), 1);
}

TEST_F(Hash_table, deleting_the_only_entry_empties_its_bucket)
{
	ASSERT_EQ(zilHashInsert(table_, 0, value_of(3)), 0);
	ASSERT_EQ(zilHashDelete(table_, 0), 0);
	// Removing the last entry must clear the head pointer itself, since no entry before it could
	// be relinked.
	EXPECT_EQ(record()->buckets[0], nullptr);
	EXPECT_EQ(zilHashDelete(table_, 0), 1);
}

TEST_F(Hash_table, iteration_visits_bucket_zero_and_bucket511_once_each)
{
	unsigned long last = keys_in_bucket(511, 1)[0];
	// The entry of the last bucket goes in first, so returning key 0 first shows bucket order and
	// not insertion order.
	ASSERT_EQ(zilHashInsert(table_, last, value_of(2)), 0);
	ASSERT_EQ(zilHashInsert(table_, 0, value_of(1)), 0);
	unsigned long key;
	void *value;
	ASSERT_EQ(zilHashFirst(table_, &key, &value), 1);
	EXPECT_EQ(key, 0ul);
	EXPECT_EQ(value, value_of(1));
	ASSERT_EQ(zilHashNext(table_, &key, &value), 1);
	EXPECT_EQ(key, last);
	EXPECT_EQ(value, value_of(2));
	EXPECT_EQ(zilHashNext(table_, &key, &value), 0);
	// Asking again after the end gives 0 again; the iteration does not wrap round to the start.
	EXPECT_EQ(zilHashNext(table_, &key, &value), 0);
	// First starts over.
	EXPECT_EQ(iterate(), (std::vector<unsigned long>{0, last}));
}

TEST_F(Hash_table, iteration_returns_every_entry_once_in_bucket_order)
{
	std::mt19937_64 rng(11);
	std::map<unsigned long, void *> inserted;
	while (inserted.size() < 3000) {
		// The random shift mixes short and long keys. Repeats are likely among the short ones;
		// their insert returns 1 and they are not recorded again.
		unsigned long k = rng() >> (rng() % 64);
		if (zilHashInsert(table_, k, value_of(k * 3 + 1)) == 0)
			inserted[k] = value_of(k * 3 + 1);
	}
	std::map<unsigned long, void *> seen;
	unsigned previous_bucket = 0;
	unsigned long key;
	void *value;
	for (int r = zilHashFirst(table_, &key, &value); r == 1;
	     r = zilHashNext(table_, &key, &value)) {
		EXPECT_TRUE(seen.emplace(key, value).second) << "returned twice: " << key;
		// Entries of one bucket follow each other, so equal bucket numbers are allowed and only a
		// step backwards fails.
		EXPECT_GE(model_bucket(key), previous_bucket);
		previous_bucket = model_bucket(key);
	}
	EXPECT_EQ(seen, inserted);
}

TEST_F(Hash_table, wrong_magic_is_refused_and_changes_nothing)
{
	ASSERT_EQ(zilHashInsert(table_, 1, value_of(1)), 0);
	// The value is one below the right magic, so a check of only some of its bits could miss it.
	record()->magic = 0xDEADBEEE;
	unsigned long key = 0;
	void *value = value_of(77);
	EXPECT_EQ(zilHashInsert(table_, 2, value_of(2)), -1);
	EXPECT_EQ(zilHashLookup(table_, 1, &value), -1);
	EXPECT_EQ(value, value_of(77));
	EXPECT_EQ(zilHashDelete(table_, 1), -1);
	EXPECT_EQ(zilHashFirst(table_, &key, &value), -1);
	EXPECT_EQ(zilHashDestroy(table_), -1);
	// The one insert made before the damage counted one miss. The sum is still 1, so the refused
	// calls touched neither counter.
	EXPECT_EQ(record()->not_found_count + record()->found_at_head_count, 1u);
	// Nothing was freed: with the magic back the table works on.
	record()->magic = ZIL_HASH_MAGIC;
	EXPECT_EQ(iterate(), (std::vector<unsigned long>{1}));
}

TEST_F(Hash_table, next_goes_on_without_looking_at_the_magic)
{
	unsigned long last = keys_in_bucket(511, 1)[0];
	ASSERT_EQ(zilHashInsert(table_, 0, value_of(1)), 0);
	ASSERT_EQ(zilHashInsert(table_, last, value_of(2)), 0);
	unsigned long key;
	void *value;
	ASSERT_EQ(zilHashFirst(table_, &key, &value), 1);
	EXPECT_EQ(key, 0ul);
	// Only zilHashFirst checks the magic. Once the iteration has started, zilHashNext goes on from
	// the position kept in the record.
	record()->magic = 0;
	ASSERT_EQ(zilHashNext(table_, &key, &value), 1);
	EXPECT_EQ(key, last);
	EXPECT_EQ(value, value_of(2));
	EXPECT_EQ(zilHashNext(table_, &key, &value), 0);
	// TearDown expects zilHashDestroy to return 0, which it does only with the right magic.
	record()->magic = ZIL_HASH_MAGIC;
}

TEST(Hash_table_null, every_operation_refuses_a_null_table)
{
	unsigned long key = 3;
	void *value = value_of(4);
	EXPECT_EQ(zilHashDestroy(nullptr), -1);
	EXPECT_EQ(zilHashInsert(nullptr, 1, value), -1);
	EXPECT_EQ(zilHashLookup(nullptr, 1, &value), -1);
	EXPECT_EQ(zilHashDelete(nullptr, 1), -1);
	EXPECT_EQ(zilHashFirst(nullptr, &key, &value), -1);
	// Here a null table looks like the end of an iteration, 0, while the other operations report
	// -1.
	EXPECT_EQ(zilHashNext(nullptr, &key, &value), 0);
	EXPECT_EQ(key, 3ul);
	EXPECT_EQ(value, value_of(4));
}

TEST_F(Hash_table, behaves_like_an_unordered_map_over_many_random_operations)
{
	std::unordered_map<unsigned long, void *> model;
	std::mt19937_64 rng(2024);
	// Keys from a narrow range (long chains) and from the whole range.
	auto random_key = [&] { return rng() % 4 ? rng() % 2048 : rng(); };
	for (int step = 0; step < 100000; step++) {
		// Three keys in four come from 0 to 2047, so inserts, lookups and deletions often meet the
		// same key. The rest show that large keys work beside them.
		unsigned long k = random_key();
		void *v = value_of(rng());
		void *found = nullptr;
		switch (rng() % 3) {
		case 0: {
			// Presence is read from the model before either side changes. The later emplace
			// ignores a present key, just as the table keeps its first value.
			bool absent = model.find(k) == model.end();
			ASSERT_EQ(zilHashInsert(table_, k, v), absent ? 0 : 1);
			model.emplace(k, v);
			break;
		}
		case 1: {
			auto it = model.find(k);
			ASSERT_EQ(zilHashLookup(table_, k, &found), it == model.end() ? 1 : 0);
			if (it != model.end()) {
				ASSERT_EQ(found, it->second);
			}
			break;
		}
		case 2:
			// erase returns how many elements it removed, 1 or 0, which is the opposite of the
			// table's result for the same deletion.
			ASSERT_EQ(zilHashDelete(table_, k), model.erase(k) ? 0 : 1);
			break;
		}
		// The whole contents are compared at steps 0, 10000 and so on up to 90000. A failed
		// emplace in the loop means that a key was returned twice.
		if (step % 10000 == 0) {
			std::unordered_map<unsigned long, void *> contents;
			unsigned long key;
			void *value;
			for (int r = zilHashFirst(table_, &key, &value); r == 1;
			     r = zilHashNext(table_, &key, &value))
				ASSERT_TRUE(contents.emplace(key, value).second);
			ASSERT_EQ(contents, model);
		}
	}
}

/* A table built up and destroyed: whichever allocation fails, the build
 * reports it and destroying what was built releases every entry. */
TEST(Hash_table_allocation, a_failed_build_releases_everything)
{
	// The body returns true only when the whole table was built.
	unsigned long n = sweep_allocations([] {
		void *t = zilHashCreate();
		if (!t)
			return false;
		bool built = true;
		// The insert stands before && so that it is called even after an earlier one failed, which
		// leaves tables with gaps for the destruction to handle.
		for (unsigned long key : {3ul, 515ul, 9ul})
			built = zilHashInsert(t, key, nullptr) == 0 && built;
		EXPECT_EQ(zilHashDestroy(t), 0);
		return built;
	});
	// One allocation for the table and one for each of the three entries.
	EXPECT_EQ(n, 4u);
}

TEST(Hash_table_allocation, insert_that_cannot_allocate_gives_minus_1_and_changes_nothing)
{
	void *t = zilHashCreate();
	ASSERT_NE(t, nullptr);
	// Only the addresses of these integers are used, as two values that can be told apart.
	int values[2];
	ASSERT_EQ(zilHashInsert(t, 3, &values[0]), 0);
	ASSERT_EQ(zilHashInsert(t, 9, &values[1]), 0);
	unsigned long n = sweep_allocations([t, &values](Alloc_failure const &f) {
		int result = zilHashInsert(t, 515, &values[0]);
		// A nonzero nth marks a run in which an allocation is made to fail, so the insert must
		// report -1 and key 515 must stay absent.
		if (f.nth) {
			EXPECT_EQ(result, -1);
			void *value = nullptr;
			EXPECT_EQ(zilHashLookup(t, 515, &value), 1);
		}
		// These checks run after success and failure alike: the two older entries must keep their
		// values either way.
		void *value = nullptr;
		EXPECT_EQ(zilHashLookup(t, 3, &value), 0);
		EXPECT_EQ(value, &values[0]);
		EXPECT_EQ(zilHashLookup(t, 9, &value), 0);
		EXPECT_EQ(value, &values[1]);
		// A successful insert is undone, so the table again holds just 3 and 9. After a failure
		// the deletion is skipped.
		return result == 0 && zilHashDelete(t, 515) == 0;
	});
	EXPECT_EQ(n, 1u);
	EXPECT_EQ(zilHashDestroy(t), 0);
}

} // namespace
