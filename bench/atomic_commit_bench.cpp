// Committing atomic requests: items set in random order on 100 objects with
// 50 properties each, so that most properties are set several times and
// the commit has to de-duplicate and sort them. The request goes through the
// real backend, which refuses it once the arrays are built.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "backend/call.h"
#include "host/testing/test_log.h"
#include "zil_backend.h"
#include "zil_mode.h"

namespace
{

constexpr std::uint32_t objects = 100;
constexpr std::uint32_t properties = 50;

bool backend_ready()
{
	static bool const ready = [] {
		Orvane::Host::Test_log::Capture quiet;
		zil_init();
		return Zil::call() != nullptr;
	}();
	return ready;
}

zilModeAtomicRequest *random_request(std::int64_t items)
{
	zilModeAtomicRequest *req = zilModeAtomicAlloc();
	std::mt19937 rng(20261221);
	std::uniform_int_distribution<std::uint32_t> object(1, objects), property(1, properties);
	for (std::int64_t i = 0; req && i < items; i++)
		if (zilModeAtomicAddProperty(req, object(rng), property(rng), rng()) < 0) {
			zilModeAtomicFree(req);
			return nullptr;
		}
	return req;
}

void BM_AtomicCommit(benchmark::State &state)
{
	zilModeAtomicRequest *req = random_request(state.range(0));
	if (!backend_ready() || !req) {
		state.SkipWithError("set-up failed");
		zilModeAtomicFree(req);
		return;
	}
	/* The backend logs one line per refused request; keep it off the
	 * terminal. */
	Orvane::Host::Test_log::Capture quiet;
	for (auto _ : state) {
		int result = zilModeAtomicCommit(-1, req, 0, nullptr);
		if (result >= 0 || result == -EIO || result == -ENOMEM) {
			state.SkipWithError("the commit did not reach the backend");
			break;
		}
		benchmark::DoNotOptimize(result);
	}
	quiet.take();
	state.SetItemsProcessed(state.iterations() * state.range(0));
	zilModeAtomicFree(req);
}
BENCHMARK(BM_AtomicCommit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
