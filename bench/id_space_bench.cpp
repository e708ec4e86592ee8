// The id space on its own: an element joining with the first free id and
// leaving again among many live ones, and lookups of live ids in random
// order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "orvane/framework/id_space.h"

namespace
{

struct Object;
using Space = Orvane::Id_space<Object>;

struct Object {
	Space::Element elem;

	explicit Object(Space &space) : elem(*this, space) {}
};

std::vector<std::unique_ptr<Object>> fill(Space &space, std::int64_t count)
{
	std::vector<std::unique_ptr<Object>> live;
	live.reserve(std::size_t(count));
	for (std::int64_t i = 0; i < count; i++)
		live.push_back(std::make_unique<Object>(space));
	return live;
}

void BM_IdSpaceInsertRemove(benchmark::State &state)
{
	Space space;
	auto live = fill(space, state.range(0));
	for (auto _ : state) {
		Object o(space);
		benchmark::DoNotOptimize(&o);
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_IdSpaceInsertRemove)->Arg(1000)->Arg(100000);

void BM_IdSpaceFind(benchmark::State &state)
{
	Space space;
	auto live = fill(space, state.range(0));
	std::vector<std::uint64_t> ids;
	for (auto const &o : live)
		ids.push_back(o->elem.id().value);
	std::shuffle(ids.begin(), ids.end(), std::mt19937_64(1));
	std::size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(space.find({ids[i]}));
		if (++i == ids.size())
			i = 0;
	}
	state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_IdSpaceFind)->Arg(1000)->Arg(100000);

} // namespace
