// Two ways of making a used range of memory read as zero, each with the
// next use of the range: writing zeros (the pages stay) and giving the
// pages back to the host (they come back on the next touch). A round
// dirties every page, clears the range and reads it word by word.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/memory/dataspace_object.h"

namespace
{

void clear_and_read(benchmark::State &state, Orvane::Dataspace_clear how)
{
	std::size_t const size = std::size_t(state.range(0));
	Orvane::Dataspace_capability const ds = Orvane::Host::alloc_dataspace(size, "bench-clear");
	std::uint8_t *const view = Orvane::Host::dataspace_object(ds)->view();
	if (!view) {
		state.SkipWithError("no view of the dataspace");
		return;
	}
	for (auto _ : state) {
		for (std::size_t page = 0; page < size; page += 4096)
			view[page] = 0x5a;
		if (!Orvane::clear_dataspace(ds, 0, size, how)) {
			state.SkipWithError("clear_dataspace refused");
			break;
		}
		benchmark::ClobberMemory();
		auto const *words = reinterpret_cast<std::uint64_t const *>(view);
		std::uint64_t any = 0;
		for (std::size_t i = 0; i < size / 8; i++)
			any |= words[i];
		benchmark::DoNotOptimize(any);
		if (any) {
			state.SkipWithError("the range did not read as zero");
			break;
		}
	}
	state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_ClearByWrite(benchmark::State &state)
{
	clear_and_read(state, Orvane::Dataspace_clear::WRITE);
}
BENCHMARK(BM_ClearByWrite)->Arg(4096)->Arg(1048576)->Arg(16777216)->Arg(67108864);

void BM_ClearByRelease(benchmark::State &state)
{
	clear_and_read(state, Orvane::Dataspace_clear::RELEASE);
}
BENCHMARK(BM_ClearByRelease)->Arg(4096)->Arg(1048576)->Arg(16777216)->Arg(67108864);

} // namespace
