// Request costs against the size of the backend's state: buffer creation
// and release with many live contexts, context creation and destruction
// with many live contexts (the /dev/gpu plugin finds a node by its inode),
// an execution in a context that knows many buffers, and the first use of
// many buffers in a context.
#include <benchmark/benchmark.h>

#include <chrono>

#include "backend_requests.h"

namespace
{

using namespace Zil::Bench;

/* GEM_CREATE+GEM_CLOSE of a 4 KiB buffer while that many contexts live,
 * each of which has imported and mapped a few other buffers. */
void BM_GemCreateCloseWithContexts(benchmark::State &state)
{
	std::vector<std::uint32_t> used;
	if (!fresh_backend() || !create_buffers(3, used)) {
		state.SkipWithError("backend set-up failed");
		return;
	}
	std::uint32_t const batch = nop_batch();
	used.push_back(batch);
	Exec_list list(used);
	std::vector<std::uint32_t> contexts;
	for (std::int64_t i = 0; i < state.range(0); i++) {
		std::uint32_t const ctx = create_context();
		if (!batch || !ctx || !list.execute(ctx)) {
			state.SkipWithError("context set-up failed");
			return;
		}
		contexts.push_back(ctx);
	}
	for (auto _ : state) {
		std::uint32_t const handle = create_buffer();
		if (!handle || !close_buffer(handle)) {
			state.SkipWithError("GEM_CREATE or GEM_CLOSE failed");
			break;
		}
	}
	state.counters["contexts"] = double(contexts.size());
	fresh_backend();
}
BENCHMARK(BM_GemCreateCloseWithContexts)->Arg(0)->Arg(1000);

/* A nop batch listed alone in a context that has used that many other
 * buffers. */
void BM_ExecOneInBigContext(benchmark::State &state)
{
	std::vector<std::uint32_t> used;
	std::uint32_t ctx = 0;
	if (!fresh_backend() || !create_buffers(state.range(0), used) || !(ctx = create_context())) {
		state.SkipWithError("backend set-up failed");
		return;
	}
	std::uint32_t const batch = nop_batch();
	used.push_back(batch);
	Exec_list all(used);
	/* the batch stays at the address of the first execution */
	Exec_list alone({batch}, std::uint64_t(state.range(0)));
	if (!batch || !all.execute(ctx)) {
		state.SkipWithError("first EXECBUFFER2 failed");
		return;
	}
	for (auto _ : state) {
		if (!alone.execute(ctx)) {
			state.SkipWithError("EXECBUFFER2 failed");
			break;
		}
	}
	fresh_backend();
}
BENCHMARK(BM_ExecOneInBigContext)->Arg(10)->Arg(10000);

/* EXECBUFFER2 listing that many buffers (and the batch) that the context
 * has never seen; each run has a new context, made outside the timing. */
void BM_ExecFirstUse(benchmark::State &state)
{
	auto const count = state.range(0);
	std::vector<std::uint32_t> handles;
	if (!fresh_backend() || !create_buffers(count, handles)) {
		state.SkipWithError("backend set-up failed");
		return;
	}
	std::uint32_t const batch = nop_batch();
	handles.push_back(batch);
	Exec_list list(handles);

	double total_ns = 0;
	for (auto _ : state) {
		std::uint32_t const ctx = create_context();
		if (!batch || !ctx) {
			state.SkipWithError("CONTEXT_CREATE failed");
			break;
		}
		auto const start = std::chrono::steady_clock::now();
		bool const ok = list.execute(ctx);
		std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
		state.SetIterationTime(took.count());
		total_ns += took.count() * 1e9;
		if (!ok || !destroy_context(ctx)) {
			state.SkipWithError("EXECBUFFER2 failed");
			break;
		}
	}
	if (state.iterations())
		state.counters["per_buffer_ns"] = total_ns / double(state.iterations()) / double(count);
	fresh_backend();
}
BENCHMARK(BM_ExecFirstUse)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

/* CONTEXT_CREATE+CONTEXT_DESTROY while that many contexts live, the new
 * one included. */
void BM_ContextCreateDestroy(benchmark::State &state)
{
	if (!fresh_backend()) {
		state.SkipWithError("backend set-up failed");
		return;
	}
	std::vector<std::uint32_t> contexts;
	for (std::int64_t i = 1; i < state.range(0); i++) {
		std::uint32_t const ctx = create_context();
		if (!ctx) {
			state.SkipWithError("context set-up failed");
			return;
		}
		contexts.push_back(ctx);
	}
	for (auto _ : state) {
		std::uint32_t const ctx = create_context();
		if (!ctx || !destroy_context(ctx)) {
			state.SkipWithError("CONTEXT_CREATE or CONTEXT_DESTROY failed");
			break;
		}
	}
	state.counters["contexts"] = double(contexts.size() + 1);
	fresh_backend();
}
BENCHMARK(BM_ContextCreateDestroy)->Arg(1)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
