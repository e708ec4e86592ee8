// The cost of one request through the C API's entry and the in-process
// backend: a device parameter query (the chip id), the cheapest request
// that the backend serves. Compare with BM_KernelIoctl of the same run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "zil_backend.h"
#include "zil_core.h"
#include "zil_i915.h"

namespace
{

void BM_IoctlGetparam(benchmark::State &state)
{
	zil_init();
	int32_t chip = 0;
	zil_i915_getparam gp = {};
	gp.param = ZIL_I915_PARAM_CHIPSET_ID;
	gp.value = reinterpret_cast<uint64_t>(&chip);
	if (zilIoctl(10043, ZIL_IOCTL_I915_GETPARAM, &gp) != 0 || chip == 0) {
		state.SkipWithError("GETPARAM is not served");
		return;
	}
	for (auto _ : state) {
		int ret = zilIoctl(10043, ZIL_IOCTL_I915_GETPARAM, &gp);
		benchmark::DoNotOptimize(ret);
		benchmark::DoNotOptimize(chip);
	}
}
BENCHMARK(BM_IoctlGetparam);

} // namespace
