// Buffer objects: creation and release among many live buffers, the CPU
// mapping of a buffer that is mapped already, many buffers CPU-mapped at
// once, and the backend heap that one buffer costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "backend_requests.h"

namespace
{

using namespace Zil::Bench;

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

/* Creates and CPU-maps range(0) buffers, more than the host's limit on
 * mappings, writes a word through each and checks it, then closes them.
 * mapped: buffers mapped; per_map_ns: a first GEM_MMAP; per_close_ns:
 * GEM_CLOSE of a mapped buffer. */
void BM_GemMmapMany(benchmark::State &state)
{
	using Clock = std::chrono::steady_clock;
	std::int64_t const count = state.range(0);
	std::int64_t mapped = 0;
	Clock::duration map_time{}, close_time{};
	for (auto _ : state) {
		state.PauseTiming();
		std::vector<std::uint32_t> handles;
		handles.reserve(std::size_t(count));
		bool const ready = fresh_backend() && create_buffers(count, handles);
		mapped = 0;
		map_time = close_time = {};
		state.ResumeTiming();
		if (!ready) {
			state.SkipWithError("GEM_CREATE failed");
			break;
		}
		bool checked = true;
		for (std::uint32_t handle : handles) {
			zil_i915_gem_mmap map{};
			map.handle = handle;
			Clock::time_point const start = Clock::now();
			bool const ok = request(ZIL_IOCTL_I915_GEM_MMAP, &map);
			map_time += Clock::now() - start;
			if (!ok)
				break;
			auto *word = reinterpret_cast<std::uint32_t volatile *>(
			        static_cast<std::uintptr_t>(map.addr_ptr));
			*word = handle ^ 0x5A5A0000u;
			checked = *word == (handle ^ 0x5A5A0000u);
			if (!checked)
				break;
			mapped++;
		}
		for (std::uint32_t handle : handles) {
			zil_gem_close close{handle, 0};
			Clock::time_point const start = Clock::now();
			request(ZIL_IOCTL_GEM_CLOSE, &close);
			close_time += Clock::now() - start;
		}
		/* a refused map ends the round: mapped tells how far it got */
		if (!checked) {
			state.SkipWithError("a word written through a mapping was not read back");
			break;
		}
	}
	auto const ns = [](Clock::duration d) {
		return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
	};
	state.counters["mapped"] = double(mapped);
	state.counters["per_map_ns"] = mapped ? ns(map_time) / double(mapped) : 0;
	state.counters["per_close_ns"] = count ? ns(close_time) / double(count) : 0;
	fresh_backend();
}
BENCHMARK(BM_GemMmapMany)->Arg(1000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);

/* A new buffer of size bytes, mapped: its address and handle, or null. */
void *create_mapped(std::uint64_t size, std::uint32_t &handle)
{
	zil_i915_gem_create create{size, 0, 0};
	if (!request(ZIL_IOCTL_I915_GEM_CREATE, &create))
		return nullptr;
	handle = create.handle;
	zil_i915_gem_mmap map{};
	map.handle = handle;
	if (!request(ZIL_IOCTL_I915_GEM_MMAP, &map))
		return nullptr;
	return reinterpret_cast<void *>(static_cast<std::uintptr_t>(map.addr_ptr));
}

/*
 * Rounds of a buffer of range(0) bytes: created, mapped, used (use(at,
 * size) answers whether it held) and closed; bytes_per_second counts the
 * buffer's bytes.
 */
template <typename FN> void buffer_rounds(benchmark::State &state, FN use)
{
	std::uint64_t const size = std::uint64_t(state.range(0));
	if (!fresh_backend()) {
		state.SkipWithError("backend set-up failed");
		return;
	}
	for (auto _ : state) {
		std::uint32_t handle = 0;
		void *const at = create_mapped(size, handle);
		if (!at) {
			state.SkipWithError("GEM_CREATE or GEM_MMAP failed");
			break;
		}
		bool const held = use(at, size);
		if (!close_buffer(handle) || !held) {
			state.SkipWithError("a new buffer did not read as zero, or GEM_CLOSE failed");
			break;
		}
	}
	state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
	fresh_backend();
}

/* A new buffer, written through its mapping by the last round, is
 * created, read for the first time (it must read as zero) and closed. */
void BM_GemCreateZeroed(benchmark::State &state)
{
	buffer_rounds(state, [](void *at, std::uint64_t size) {
		auto *const words = static_cast<std::uint64_t *>(at);
		benchmark::ClobberMemory();
		std::uint64_t any = 0;
		for (std::size_t i = 0; i < size / 8; i++)
			any |= words[i];
		benchmark::DoNotOptimize(any);
		/* what the next one must not see */
		words[size / 8 - 1] = 0xDEAD;
		return any == 0;
	});
}
BENCHMARK(BM_GemCreateZeroed)->Arg(4096)->Arg(1048576)->Arg(16777216);

/* A buffer created, mapped, written in every byte and closed. */
void BM_GemCycle(benchmark::State &state)
{
	buffer_rounds(state, [](void *at, std::uint64_t size) {
		std::memset(at, 0x5a, size);
		benchmark::ClobberMemory();
		return true;
	});
}
BENCHMARK(BM_GemCycle)->Arg(4096)->Arg(8388608);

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
