// Batch execution: EXECBUFFER2 of a batch that holds only
// MI_BATCH_BUFFER_END, with a number of buffers listed that are all mapped
// at their addresses already, so that the request costs the list walk, the
// submission and the wait for the completion.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <zil_backend.h>
#include <zil_i915.h>
#include <zil_ioctl.h>

namespace
{

constexpr std::uint32_t mi_batch_buffer_end = 0x05000000;
constexpr std::uint64_t base_address = 0x100000000;

bool request(unsigned long code, void *arg)
{
	return orvane_ioctl(-1, code, arg) == 0;
}

void BM_ExecNop(benchmark::State &state)
{
	/* one backend object for all runs */
	static bool const initialised = (zil_init(), true);
	(void)initialised;
	auto const count = std::uint32_t(state.range(0));

	zil_i915_gem_context_create context{};
	if (!request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &context)) {
		state.SkipWithError("CONTEXT_CREATE failed");
		return;
	}

	std::vector<zil_i915_gem_exec_object2> objects(count);
	for (std::uint32_t i = 0; i < count; i++) {
		zil_i915_gem_create create{};
		create.size = 4096;
		if (!request(ZIL_IOCTL_I915_GEM_CREATE, &create)) {
			state.SkipWithError("GEM_CREATE failed");
			return;
		}
		objects[i] = {};
		objects[i].handle = create.handle;
		objects[i].offset = base_address + std::uint64_t(i) * 4096;
	}

	/* the last entry is the batch */
	zil_i915_gem_mmap map{};
	map.handle = objects.back().handle;
	if (!request(ZIL_IOCTL_I915_GEM_MMAP, &map)) {
		state.SkipWithError("GEM_MMAP failed");
		return;
	}
	*reinterpret_cast<std::uint32_t *>(std::uintptr_t(map.addr_ptr)) = mi_batch_buffer_end;

	zil_i915_gem_execbuffer2 exec{};
	exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(objects.data());
	exec.buffer_count = count;
	exec.flags = ZIL_I915_EXEC_NO_RELOC;
	exec.rsvd1 = context.ctx_id;

	/* the first execution imports and maps; the measured ones find all
	 * buffers in place */
	if (!request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec)) {
		state.SkipWithError("first EXECBUFFER2 failed");
		return;
	}
	for (auto _ : state) {
		if (!request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec)) {
			state.SkipWithError("EXECBUFFER2 failed");
			break;
		}
	}
	state.counters["buffers"] = count;

	for (auto const &object : objects) {
		zil_gem_close close{};
		close.handle = object.handle;
		request(ZIL_IOCTL_GEM_CLOSE, &close);
	}
	zil_i915_gem_context_destroy destroy{};
	destroy.ctx_id = context.ctx_id;
	request(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy);
}
BENCHMARK(BM_ExecNop)->Arg(1)->Arg(1000);

} // namespace
