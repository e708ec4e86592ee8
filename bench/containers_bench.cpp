// The utility containers against the C++ library's: hash table lookups
// against std::unordered_map, skip list lookups and insertions against
// std::map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "zil_utils.h"

namespace
{

// Times lookups and insertions in paired benchmarks, one for the zil container and one for its
// standard library counterpart. Both halves of a pair build their keys from the same size and
// fixed seeds, so they handle identical keys in identical order and their rates can be compared
// directly. Lookup benchmarks fill the container before the timed loop and then cycle through keys
// that are all present, while insertion benchmarks build a new container in each iteration. The
// stored pointers are integers in disguise and are never dereferenced.
void *value_of(uintptr_t v)
{
	return reinterpret_cast<void *>(v);
}

// count distinct keys spread over the whole 64-bit range, in random order.
std::vector<unsigned long> random_keys(std::size_t count, unsigned seed)
{
	std::mt19937_64 rng(seed);
	std::vector<unsigned long> keys;
	keys.reserve(count);
	while (keys.size() < count)
		keys.push_back(rng());
	// Sorting brings duplicates together, since std::unique drops only adjacent equals; the later
	// shuffle undoes the sorted order.
	std::sort(keys.begin(), keys.end());
	keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
	while (keys.size() < count)
		keys.push_back(rng()); // practically never reached
	std::shuffle(keys.begin(), keys.end(), rng);
	return keys;
}

// The small tables of the library: keys such as device numbers and context
// handles, 0 ... n - 1.
std::vector<unsigned long> small_keys(std::size_t count)
{
	std::vector<unsigned long> keys(count);
	for (std::size_t i = 0; i < count; i++)
		keys[i] = i;
	std::shuffle(keys.begin(), keys.end(), std::mt19937_64(1));
	return keys;
}

void BM_HashLookup(benchmark::State &state)
{
	auto keys = small_keys(std::size_t(state.range(0)));
	void *table = zilHashCreate();
	// Adding 1 keeps the value for key 0 from being a null pointer.
	for (unsigned long k : keys)
		zilHashInsert(table, k, value_of(k + 1));
	std::size_t i = 0;
	for (auto _ : state) {
		void *value;
		benchmark::DoNotOptimize(zilHashLookup(table, keys[i], &value));
		benchmark::DoNotOptimize(value);
		// Wraps by comparison, which avoids a division inside the timed loop.
		if (++i == keys.size())
			i = 0;
	}
	zilHashDestroy(table);
	state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HashLookup)->Arg(256);

void BM_UnorderedMapLookup(benchmark::State &state)
{
	auto keys = small_keys(std::size_t(state.range(0)));
	std::unordered_map<unsigned long, void *> map;
	for (unsigned long k : keys)
		map.emplace(k, value_of(k + 1));
	std::size_t i = 0;
	for (auto _ : state) {
		auto it = map.find(keys[i]);
		// No check against end() is needed because every key looked up was inserted above.
		benchmark::DoNotOptimize(it->second);
		if (++i == keys.size())
			i = 0;
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(256);

void BM_SkipListLookup(benchmark::State &state)
{
	auto keys = random_keys(std::size_t(state.range(0)), 7);
	void *list = zilSLCreate();
	// Setting the low bit keeps values non-null even for the largest key, where k + 1 would wrap
	// to 0. Keys 6 and 7 share the value 7, which does no harm here.
	for (unsigned long k : keys)
		zilSLInsert(list, k, value_of(k | 1));
	// A second shuffle makes the lookup order differ from the insertion order, so lookups don't
	// simply follow the order in which entries were added.
	std::shuffle(keys.begin(), keys.end(), std::mt19937_64(8));
	std::size_t i = 0;
	for (auto _ : state) {
		void *entry;
		benchmark::DoNotOptimize(zilSLLookup(list, keys[i], &entry));
		benchmark::DoNotOptimize(entry);
		if (++i == keys.size())
			i = 0;
	}
	zilSLDestroy(list);
	state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SkipListLookup)->Arg(65536);

void BM_StdMapLookup(benchmark::State &state)
{
	auto keys = random_keys(std::size_t(state.range(0)), 7);
	std::map<unsigned long, void *> map;
	for (unsigned long k : keys)
		map.emplace(k, value_of(k | 1));
	std::shuffle(keys.begin(), keys.end(), std::mt19937_64(8));
	std::size_t i = 0;
	for (auto _ : state) {
		auto it = map.find(keys[i]);
		benchmark::DoNotOptimize(it->second);
		if (++i == keys.size())
			i = 0;
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StdMapLookup)->Arg(65536);

// One iteration fills an empty container with all keys; emptying it again
// is not measured.
void BM_SkipListInsert(benchmark::State &state)
{
	auto keys = random_keys(std::size_t(state.range(0)), 9);
	for (auto _ : state) {
		void *list = zilSLCreate();
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(zilSLInsert(list, k, value_of(k | 1)));
		state.PauseTiming();
		zilSLDestroy(list);
		state.ResumeTiming();
	}
	// Counts keys, not fills: 3 iterations of 65536 keys give 196608 items.
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SkipListInsert)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_StdMapInsert(benchmark::State &state)
{
	auto keys = random_keys(std::size_t(state.range(0)), 9);
	for (auto _ : state) {
		// Held by pointer so that the delete can run while timing is paused; a local map would be
		// destroyed after ResumeTiming and be measured.
		auto *map = new std::map<unsigned long, void *>;
		for (unsigned long k : keys)
			benchmark::DoNotOptimize(map->emplace(k, value_of(k | 1)));
		state.PauseTiming();
		delete map;
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StdMapInsert)->Arg(65536)->Unit(benchmark::kMillisecond);

} // namespace
