// What the containers do on their first use in a process: this program runs
// on its own, so the process-wide level generator and byte table are
// untouched when a test starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zil_utils.h"

namespace
{

// The levels a run of draws gives, from the level generator's definition:
// the minimal standard generator seeded with 2147483646 (0xC01055A1
// limited), one more level per odd value, at most 16.
class Level_model
{
public:
	int draw()
	{
		int level = 1;
		while (generator_() % 2 == 1 && level < ZIL_SL_MAX_LEVEL)
			level++;
		return level;
	}

private:
	std::minstd_rand generator_{2147483646};
};

int levels_of(void *list, unsigned long key)
{
	void *entry = nullptr;
	EXPECT_EQ(zilSLLookup(list, key, &entry), 0);
	return entry ? static_cast<zilSLEntry *>(entry)->levels : -1;
}

// The first two draws of the process give 1 and 3; the second entry is
// held to one level above the list's.
TEST(First_use, skip_list_levels_follow_the_process_wide_generator)
{
	void *list = zilSLCreate();
	ASSERT_NE(list, nullptr);
	auto *record = static_cast<zilSkipList *>(list);

	ASSERT_EQ(zilSLInsert(list, 100, nullptr), 0);
	EXPECT_EQ(record->level, 1);
	EXPECT_EQ(levels_of(list, 100), 2);
	ASSERT_EQ(zilSLInsert(list, 200, nullptr), 0);
	EXPECT_EQ(record->level, 2);
	EXPECT_EQ(levels_of(list, 200), 3);

	std::fflush(stdout);
	testing::internal::CaptureStdout();
	zilSLDump(list);
	std::fflush(stdout);
	std::string text = testing::internal::GetCapturedStdout();
	EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Level = 2, count = 2\n");

	// Every later draw, in this list and in another one, comes from the
	// same generator.
	Level_model model;
	EXPECT_EQ(model.draw(), 1);
	EXPECT_EQ(model.draw(), 3);
	void *other = zilSLCreate();
	ASSERT_NE(other, nullptr);
	auto *other_record = static_cast<zilSkipList *>(other);
	bool reached_top = false;
	for (unsigned long i = 0; i < 200000; i++) {
		void *target = i % 2 ? list : other;
		auto *target_record = i % 2 ? record : other_record;
		unsigned long key = 1000 + i;
		int drawn = model.draw();
		int expected = std::min(drawn, target_record->level + 1);
		ASSERT_EQ(zilSLInsert(target, key, nullptr), 0);
		ASSERT_EQ(levels_of(target, key), expected + 1) << "insertion " << i;
		if (i % 1000 == 0) {
			// Neither a present key nor a refused list draws a level.
			ASSERT_EQ(zilSLInsert(target, key, nullptr), 1);
			ASSERT_EQ(zilSLInsert(nullptr, key + 1, nullptr), -1);
		}
		reached_top = reached_top || drawn == ZIL_SL_MAX_LEVEL;
	}
	EXPECT_TRUE(reached_top); // the draws have met their limit
	EXPECT_EQ(zilSLDestroy(other), 0);
	EXPECT_EQ(zilSLDestroy(list), 0);
}

// Threads that compute their first hashes at the same moment all see the
// same, complete byte table.
TEST(First_use, hash_byte_table_is_filled_once_for_threads_starting_together)
{
	constexpr int thread_count = 8;
	std::atomic<int> waiting{thread_count};
	std::vector<std::vector<int>> buckets(thread_count);
	std::vector<std::thread> threads;
	for (int t = 0; t < thread_count; t++) {
		threads.emplace_back([&, t] {
			void *table = zilHashCreate();
			waiting--;
			while (waiting.load() > 0) {
			}
			for (unsigned long key : {1ul, 2ul, 255ul, 256ul})
				zilHashInsert(table, key, nullptr);
			auto *record = static_cast<zilHashTable *>(table);
			for (int b = 0; b < ZIL_HASH_SIZE; b++)
				if (record->buckets[b])
					buckets[t].push_back(b);
			zilHashDestroy(table);
		});
	}
	for (auto &thread : threads)
		thread.join();
	for (const auto &seen : buckets)
		EXPECT_EQ(seen, (std::vector<int>{259, 308, 309, 429}));
}

} // namespace
