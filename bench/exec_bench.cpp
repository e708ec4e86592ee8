// Batch execution: EXECBUFFER2 of a batch that holds only
// MI_BATCH_BUFFER_END, with a number of buffers listed that are all mapped
// at their addresses already, so that the request costs the list walk, the
// submission and the wait for the completion. BM_ExecNopCaptured is the
// same with every execution captured.
#include <benchmark/benchmark.h>

#include "backend_requests.h"
#include "capture_scratch.h"

namespace
{

using namespace Zil::Bench;

void exec_nop(benchmark::State &state)
{
	/* one backend object for all runs */
	static bool const initialised = (zil_init(), true);
	(void)initialised;
	auto const count = std::uint32_t(state.range(0));

	std::uint32_t const ctx = create_context();
	if (!ctx) {
		state.SkipWithError("CONTEXT_CREATE failed");
		return;
	}

	std::vector<std::uint32_t> handles;
	if (!create_buffers(count - 1, handles)) {
		state.SkipWithError("GEM_CREATE failed");
		return;
	}
	/* the last entry is the batch */
	std::uint32_t const batch = nop_batch();
	if (!batch) {
		state.SkipWithError("batch set-up failed");
		return;
	}
	handles.push_back(batch);
	Exec_list list(handles);

	/* the first execution imports and maps; the measured ones find all
	 * buffers in place */
	if (!list.execute(ctx)) {
		state.SkipWithError("first EXECBUFFER2 failed");
		return;
	}
	for (auto _ : state) {
		if (!list.execute(ctx)) {
			state.SkipWithError("EXECBUFFER2 failed");
			break;
		}
	}
	state.counters["buffers"] = count;

	for (std::uint32_t handle : handles)
		close_buffer(handle);
	destroy_context(ctx);
}
void BM_ExecNop(benchmark::State &state)
{
	exec_nop(state);
}
BENCHMARK(BM_ExecNop)->Arg(1)->Arg(1000)->Arg(10000);

void BM_ExecNopCaptured(benchmark::State &state)
{
	Capture_scratch capture;
	exec_nop(state);
	state.counters["capture_bytes"] = double(capture.bytes());
}
BENCHMARK(BM_ExecNopCaptured)->Arg(1);

} // namespace
