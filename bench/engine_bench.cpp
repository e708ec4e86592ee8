// The simulated GPU's engine between batches: EXECBUFFER2 of a nop batch
// that comes a while after the previous one completed (the engine has gone
// to sleep, and the completion must reach the client without the engine
// holding its CPU), and the CPU time of the engine and of the client thread
// while the client submits at a steady pace.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <sys/prctl.h>
#include <thread>
#include <optional>

#include <zil_backend.h>
#include <zil_i915.h>
#include <zil_ioctl.h>

#include "host/testing/test_gpu.h"

namespace
{

constexpr std::uint32_t mi_batch_buffer_end = 0x05000000;
using Clock = std::chrono::steady_clock;

bool request(unsigned long code, void *arg)
{
	return orvane_ioctl(-1, code, arg) == 0;
}

void busy_wait_until(Clock::time_point until)
{
	while (Clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#endif
	}
}

/* A context with a one-buffer nop batch, executed once. */
class Nop_exec
{
	zil_i915_gem_context_create _context{};
	zil_i915_gem_exec_object2 _batch{};
	zil_i915_gem_execbuffer2 _exec{};
	bool _ready = false;

public:
	Nop_exec()
	{
		static bool const initialised = (zil_init(), true);
		(void)initialised;
		if (!request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &_context))
			return;
		zil_i915_gem_create create{};
		create.size = 4096;
		if (!request(ZIL_IOCTL_I915_GEM_CREATE, &create))
			return;
		_batch.handle = create.handle;
		_batch.offset = 0x100000000;
		zil_i915_gem_mmap map{};
		map.handle = create.handle;
		if (!request(ZIL_IOCTL_I915_GEM_MMAP, &map))
			return;
		*reinterpret_cast<std::uint32_t *>(std::uintptr_t(map.addr_ptr)) =
		        mi_batch_buffer_end;
		_exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(&_batch);
		_exec.buffer_count = 1;
		_exec.flags = ZIL_I915_EXEC_NO_RELOC;
		_exec.rsvd1 = _context.ctx_id;
		_ready = run();
	}

	~Nop_exec()
	{
		zil_gem_close close{};
		close.handle = _batch.handle;
		if (_batch.handle)
			request(ZIL_IOCTL_GEM_CLOSE, &close);
		zil_i915_gem_context_destroy destroy{};
		destroy.ctx_id = _context.ctx_id;
		if (_context.ctx_id)
			request(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy);
	}

	bool ready() const { return _ready; }
	bool run() { return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &_exec); }
};

void BM_ExecNopAfterGap(benchmark::State &state)
{
	auto const gap = std::chrono::microseconds(state.range(0));
	Nop_exec nop;
	if (!nop.ready()) {
		state.SkipWithError("set-up failed");
		return;
	}
	for (auto _ : state) {
		state.PauseTiming();
		busy_wait_until(Clock::now() + gap);
		state.ResumeTiming();
		if (!nop.run()) {
			state.SkipWithError("EXECBUFFER2 failed");
			break;
		}
	}
}
BENCHMARK(BM_ExecNopAfterGap)->Arg(150);

std::chrono::nanoseconds cpu_time(clockid_t clock)
{
	timespec t{};
	clock_gettime(clock, &t);
	return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

/* The engine's and the client thread's CPU time over the wall time while
 * the client submits a nop every 150 us, sleeping in between. */
void BM_EngineIdleCpu(benchmark::State &state)
{
	constexpr auto period = std::chrono::microseconds(150);
	constexpr auto span = std::chrono::milliseconds(200);
	Nop_exec nop;
	std::optional<clockid_t> const engine = Orvane::Host::Test_gpu::engine_cpu_clock();
	if (!nop.ready() || !engine) {
		state.SkipWithError("set-up failed");
		return;
	}
	/* sleeps that end when asked, so that the pace is the period */
	prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
	std::chrono::nanoseconds engine_cpu{0}, client_cpu{0}, wall{0};
	for (auto _ : state) {
		auto const engine_before = cpu_time(*engine);
		auto const client_before = cpu_time(CLOCK_THREAD_CPUTIME_ID);
		auto const start = Clock::now();
		for (auto next = start; next < start + span; next += period) {
			std::this_thread::sleep_until(next);
			if (!nop.run()) {
				state.SkipWithError("EXECBUFFER2 failed");
				return;
			}
		}
		wall += Clock::now() - start;
		engine_cpu += cpu_time(*engine) - engine_before;
		client_cpu += cpu_time(CLOCK_THREAD_CPUTIME_ID) - client_before;
	}
	state.counters["engine_cpu"] = double(engine_cpu.count()) / double(wall.count());
	state.counters["client_cpu"] = double(client_cpu.count()) / double(wall.count());
}
BENCHMARK(BM_EngineIdleCpu)->Unit(benchmark::kMillisecond);

} // namespace
