// Latency and fairness of executions: a nop EXECBUFFER2 timed one by one,
// back to back (BM_ExecNopLatency); a GETPARAM timed while another thread
// executes nops in a loop (BM_GetparamBehindExec: it waits at most for the
// execution in flight); 8 threads executing nops, each in its own context,
// and the share of the thread that got the fewest batches
// (BM_ExecFairness/8: min_share, the fewest batches over the mean).
// Compare the microseconds with BM_PipePingPong of the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "backend_requests.h"

namespace
{

using namespace Zil::Bench;
using Clock = std::chrono::steady_clock;

/* A context of its own with a nop batch, executed once. */
struct Nop_context {
	std::uint32_t ctx = create_context();
	std::uint32_t batch = nop_batch();
	Exec_list list{{batch}};
	bool ready = ctx && batch && list.execute(ctx);

	bool run() { return list.execute(ctx); }

	~Nop_context()
	{
		close_buffer(batch);
		destroy_context(ctx);
	}
};

/* Microseconds of the p-th percentile (0 to 1) of the samples. */
double percentile_us(std::vector<Clock::duration> &samples, double p)
{
	if (samples.empty())
		return 0;
	std::size_t const at = std::min(samples.size() - 1, std::size_t(p * double(samples.size())));
	std::nth_element(samples.begin(), samples.begin() + long(at), samples.end());
	return std::chrono::duration<double, std::micro>(samples[at]).count();
}

void report(benchmark::State &state, std::vector<Clock::duration> &samples)
{
	state.counters["p50_us"] = percentile_us(samples, 0.50);
	state.counters["p99_us"] = percentile_us(samples, 0.99);
}

void BM_ExecNopLatency(benchmark::State &state)
{
	static bool const initialised = (zil_init(), true);
	(void)initialised;
	Nop_context nop;
	if (!nop.ready) {
		state.SkipWithError("set-up failed");
		return;
	}
	std::vector<Clock::duration> samples;
	samples.reserve(1 << 20);
	for (auto _ : state) {
		auto const start = Clock::now();
		if (!nop.run()) {
			state.SkipWithError("EXECBUFFER2 failed");
			break;
		}
		samples.push_back(Clock::now() - start);
	}
	report(state, samples);
}
BENCHMARK(BM_ExecNopLatency);

void BM_GetparamBehindExec(benchmark::State &state)
{
	static bool const initialised = (zil_init(), true);
	(void)initialised;
	std::atomic<bool> stop{false}, failed{false};
	std::atomic<std::uint64_t> executed{0};
	std::thread executing([&] {
		Nop_context nop;
		failed = !nop.ready;
		while (!stop && !failed) {
			failed = !nop.run();
			executed++;
		}
	});
	while (executed == 0 && !failed)
		std::this_thread::yield();

	int chip = 0;
	zil_i915_getparam gp{};
	gp.param = ZIL_I915_PARAM_CHIPSET_ID;
	gp.value = reinterpret_cast<std::uintptr_t>(&chip);
	std::vector<Clock::duration> samples;
	samples.reserve(1 << 20);
	for (auto _ : state) {
		auto const start = Clock::now();
		if (!request(ZIL_IOCTL_I915_GETPARAM, &gp)) {
			state.SkipWithError("GETPARAM failed");
			break;
		}
		samples.push_back(Clock::now() - start);
	}
	stop = true;
	executing.join();
	if (failed)
		state.SkipWithError("the executing thread failed");
	report(state, samples);
	state.counters["max_us"] =
	        samples.empty() ? 0
	                        : std::chrono::duration<double, std::micro>(
	                                  *std::max_element(samples.begin(), samples.end()))
	                                  .count();
}
BENCHMARK(BM_GetparamBehindExec);

void BM_ExecFairness(benchmark::State &state)
{
	static bool const initialised = (zil_init(), true);
	(void)initialised;
	auto const threads = std::size_t(state.range(0));
	constexpr auto span = std::chrono::milliseconds(300);
	double min_share = 1;
	std::uint64_t total = 0;
	for (auto _ : state) {
		std::atomic<bool> go{false}, stop{false};
		std::atomic<unsigned> ready{0};
		std::vector<std::uint64_t> counts(threads, 0);
		std::vector<std::thread> running;
		for (std::size_t t = 0; t < threads; t++)
			running.emplace_back([&, t] {
				Nop_context nop;
				ready++;
				while (!go)
					std::this_thread::yield();
				while (!stop && nop.ready && nop.run())
					counts[t]++;
			});
		while (ready < threads)
			std::this_thread::yield();
		go = true;
		std::this_thread::sleep_for(span);
		stop = true;
		for (std::thread &thread : running)
			thread.join();
		std::uint64_t sum = 0;
		for (std::uint64_t n : counts)
			sum += n;
		total += sum;
		double const mean = double(sum) / double(threads);
		double const fewest = double(*std::min_element(counts.begin(), counts.end()));
		min_share = std::min(min_share, mean > 0 ? fewest / mean : 0);
	}
	state.counters["min_share"] = min_share;
	state.counters["batches_per_second"] =
	        benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExecFairness)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
