// The range allocator under load: one 4 KiB aligned allocation and its
// release while a given number of ranges stay allocated.
#include <benchmark/benchmark.h>

#include "orvane/framework/allocator_avl.h"
#include "orvane/heap.h"
#include "host/base/env.h"

namespace
{

void BM_RangeAllocFree(benchmark::State &state)
{
	std::uint64_t const live = std::uint64_t(state.range(0));
	Orvane::Heap heap(Orvane::Host::env().ram(), Orvane::Host::env().rm());
	Orvane::Allocator_avl range(&heap);
	range.add_range(0, (live + 1024) * 2 * 4096);

	/* live blocks with holes between them, as a long-running heap of
	 * buffers leaves them */
	for (std::uint64_t i = 0; i < 2 * live; i++)
		range.alloc_aligned(4096, 12);
	for (std::uint64_t i = 0; i < 2 * live; i += 2)
		range.free(i * 4096);

	for (auto _ : state) {
		auto addr = range.alloc_aligned(4096, 12);
		benchmark::DoNotOptimize(addr);
		range.free(*addr);
	}
	state.counters["md_bytes_per_range"] = double(heap.consumed()) / double(live ? live : 1);
}
BENCHMARK(BM_RangeAllocFree)->Arg(1000)->Arg(100000);

} // namespace
