// The simulated GPU's command streamer: a batch of a million MI_NOOPs
// (execution time, against BM_Memcpy of 16 MiB, four times the batch's
// 4 MB), MI_STORE_DATA_IMM to distinct addresses, and MI_MATH loop bodies
// of loads, adds and stores (counter ns_per_command; engine_cpu_ns_per_command
// counts the engine thread's CPU time alone).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "gpu_bench_session.h"
#include "host/testing/test_gpu.h"

namespace
{

using namespace Gpu::Commands;
using Zil::Bench::Gpu_bench_session;

constexpr std::uint64_t batch_va = 0x100000000, data_va = 0x200000000;

void run_batch(benchmark::State &state, Batch const &batch, std::size_t data_bytes,
               std::int64_t commands)
{
	std::size_t const batch_bytes = (batch.bytes() + 0xfff) & ~std::size_t(0xfff);
	Gpu_bench_session session(batch_bytes + data_bytes + (1 << 20));
	session.map(1, batch_bytes, batch_va);
	session.map(2, data_bytes, data_va);
	session.put(1, batch);
	auto const engine_clock = Orvane::Host::Test_gpu::engine_cpu_clock();
	auto const engine_ns = [&] {
		timespec t{};
		if (engine_clock)
			clock_gettime(*engine_clock, &t);
		return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
	};
	double const engine_start = engine_ns();
	auto const start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		if (!session.run()) {
			state.SkipWithError("completion wait failed");
			break;
		}
	}
	std::chrono::duration<double, std::nano> const took = std::chrono::steady_clock::now() - start;
	double const engine_took = engine_ns() - engine_start;
	if (state.iterations()) {
		double const per = double(state.iterations()) * double(commands);
		state.counters["ns_per_command"] = took.count() / per;
		/* the engine thread's CPU time alone, steadier on a loaded machine */
		state.counters["engine_cpu_ns_per_command"] = engine_took / per;
	}
}

void BM_EngineNoops(benchmark::State &state)
{
	auto const n = std::size_t(state.range(0));
	Batch b;
	for (std::size_t i = 0; i < n; i++)
		b.noop();
	b.end();
	run_batch(state, b, 4096, std::int64_t(n + 1));
	state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.bytes()));
}
BENCHMARK(BM_EngineNoops)->Arg(1000000)->UseRealTime();

void BM_EngineStores(benchmark::State &state)
{
	auto const n = std::size_t(state.range(0));
	Batch b;
	for (std::size_t i = 0; i < n; i++)
		b.store(data_va + 4 * i, std::uint32_t(i));
	b.end();
	run_batch(state, b, 4 * n, std::int64_t(n));
}
BENCHMARK(BM_EngineStores)->Arg(65536)->UseRealTime();

constexpr std::uint32_t alu(std::uint32_t opcode, std::uint32_t op1, std::uint32_t op2)
{
	return opcode << 20 | op1 << 10 | op2;
}

void BM_EngineMath(benchmark::State &state)
{
	/* R0 += R1: each body two loads, an add and a store */
	constexpr std::uint32_t LOAD = 0x080, ADD = 0x100, STORE = 0x180;
	constexpr std::uint32_t SRCA = 0x20, SRCB = 0x21, ACCU = 0x31;
	auto const n = std::size_t(state.range(0));
	Batch b;
	b.put({0x11000003, 0x2608, 1, 0x260c, 0}); /* R1 = 1 */
	for (std::size_t i = 0; i < n; i++)
		b.put({0x0D000003, alu(LOAD, SRCA, 0), alu(LOAD, SRCB, 1), alu(ADD, 0, 0),
		       alu(STORE, 0, ACCU)});
	b.end();
	run_batch(state, b, 4096, std::int64_t(n));
}
BENCHMARK(BM_EngineMath)->Arg(65536)->UseRealTime();

} // namespace
