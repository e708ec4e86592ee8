// The simulated GPU's blits: a 2048 x 2048 32-bpp fill and copy (pitch
// 8192, everything mapped) executed by the engine and waited for as the
// backend waits, against memset and memcpy of the same 16 MiB
// (BM_Memset, BM_Memcpy).
#include <benchmark/benchmark.h>

#include "gpu_bench_session.h"

namespace
{

using namespace Gpu::Commands;
using Zil::Bench::Gpu_bench_session;

constexpr std::uint32_t width = 2048, height = 2048, pitch = width * 4;
constexpr std::size_t frame_bytes = std::size_t(pitch) * height;
constexpr std::uint64_t batch_va = 0x100000, dst_va = 0x10000000, src_va = 0x20000000;

void run_blits(benchmark::State &state, Batch const &batch)
{
	Gpu_bench_session session(3 * frame_bytes);
	session.map(1, 4096, batch_va);
	std::uint8_t const *dst = session.map(2, frame_bytes, dst_va);
	session.map(3, frame_bytes, src_va);
	session.put(1, batch);
	for (auto _ : state) {
		if (!session.run()) {
			state.SkipWithError("completion wait failed");
			break;
		}
		benchmark::DoNotOptimize(dst[frame_bytes - 1]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes));
}

void BM_GpuFill(benchmark::State &state)
{
	run_blits(state,
	          Batch().fill(dst_va, pitch, DEPTH_32, {0, 0, width, height}, 0xff336699).end());
}
BENCHMARK(BM_GpuFill)->UseRealTime();

void BM_GpuCopy(benchmark::State &state)
{
	run_blits(state,
	          Batch().copy(dst_va, pitch, DEPTH_32, {0, 0, width, height}, src_va, pitch, 0, 0)
	                  .end());
}
BENCHMARK(BM_GpuCopy)->UseRealTime();

} // namespace
