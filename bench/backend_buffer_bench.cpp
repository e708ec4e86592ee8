// Buffer objects: creation and release among many live buffers, the CPU
// mapping of a buffer that is mapped already, and the backend heap that one
// buffer costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "backend/call.h"
#include "platform/host/test_log.h"
#include "zil_backend.h"
#include "zil_i915.h"
#include "zil_ioctl.h"

namespace
{

bool request(unsigned long code, void *arg)
{
	return orvane_ioctl(-1, code, arg) == 0;
}

/* A fresh backend object; the lines of the old one's teardown are dropped. */
bool fresh_backend()
{
	Orvane::Host::Test_log::Capture quiet;
	zil_init();
	return Zil::call() != nullptr;
}

bool create_buffers(std::int64_t count, std::vector<std::uint32_t> &handles)
{
	for (std::int64_t i = 0; i < count; i++) {
		zil_i915_gem_create create{4096, 0, 0};
		if (!request(ZIL_IOCTL_I915_GEM_CREATE, &create))
			return false;
		handles.push_back(create.handle);
	}
	return true;
}

void BM_GemCreateClose(benchmark::State &state)
{
	std::vector<std::uint32_t> live;
	if (!fresh_backend() || !create_buffers(state.range(0), live)) {
		state.SkipWithError("backend set-up failed");
		return;
	}
	for (auto _ : state) {
		zil_i915_gem_create create{4096, 0, 0};
		if (!request(ZIL_IOCTL_I915_GEM_CREATE, &create)) {
			state.SkipWithError("GEM_CREATE failed");
			break;
		}
		zil_gem_close close{create.handle, 0};
		if (!request(ZIL_IOCTL_GEM_CLOSE, &close)) {
			state.SkipWithError("GEM_CLOSE failed");
			break;
		}
	}
	fresh_backend();
}
BENCHMARK(BM_GemCreateClose)->Arg(1000)->Arg(100000);

void BM_GemMmapMapped(benchmark::State &state)
{
	std::vector<std::uint32_t> handles;
	if (!fresh_backend() || !create_buffers(1, handles)) {
		state.SkipWithError("backend set-up failed");
		return;
	}
	zil_i915_gem_mmap map{};
	map.handle = handles[0];
	if (!request(ZIL_IOCTL_I915_GEM_MMAP, &map)) {
		state.SkipWithError("first GEM_MMAP failed");
		return;
	}
	std::uint64_t const first = map.addr_ptr;
	for (auto _ : state) {
		map.addr_ptr = 0;
		if (!request(ZIL_IOCTL_I915_GEM_MMAP, &map) || map.addr_ptr != first) {
			state.SkipWithError("GEM_MMAP of the mapped buffer failed");
			break;
		}
		benchmark::DoNotOptimize(map.addr_ptr);
	}
	fresh_backend();
}
BENCHMARK(BM_GemMmapMapped);

void BM_BufferFootprint(benchmark::State &state)
{
	constexpr std::int64_t count = 100000;
	double per_buffer = 0;
	for (auto _ : state) {
		state.PauseTiming();
		bool const ready = fresh_backend();
		std::size_t const before = ready ? Zil::call()->heap().consumed() : 0;
		std::vector<std::uint32_t> handles;
		handles.reserve(count);
		state.ResumeTiming();

		if (!ready || !create_buffers(count, handles)) {
			state.SkipWithError("GEM_CREATE failed");
			break;
		}

		state.PauseTiming();
		per_buffer = double(Zil::call()->heap().consumed() - before) / double(count);
		state.ResumeTiming();
	}
	state.counters["heap_per_buffer"] = per_buffer;
	fresh_backend();
}
BENCHMARK(BM_BufferFootprint)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
