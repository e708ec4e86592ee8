// Requests to the in-process backend for the benchmarks: buffers, contexts
// and EXECBUFFER2 of soft-pinned nop batches.
#ifndef ZIL_BENCH_BACKEND_REQUESTS_H
#define ZIL_BENCH_BACKEND_REQUESTS_H

#include <cstdint>
#include <vector>

#include "backend/call.h"
#include "host/testing/test_log.h"
#include "zil_backend.h"
#include "zil_i915.h"
#include "zil_ioctl.h"

namespace Zil::Bench
{

constexpr std::uint32_t mi_batch_buffer_end = 0x05000000;
constexpr std::uint64_t base_address = 0x100000000;

inline bool request(unsigned long code, void *arg)
{
	return orvane_ioctl(-1, code, arg) == 0;
}

/* A fresh backend object; the lines of the old one's teardown are dropped. */
inline bool fresh_backend()
{
	Orvane::Host::Test_log::Capture quiet;
	zil_init();
	return Zil::call() != nullptr;
}

/* A new 4 KiB buffer's handle, 0 on failure. */
inline std::uint32_t create_buffer()
{
	zil_i915_gem_create create{4096, 0, 0};
	return request(ZIL_IOCTL_I915_GEM_CREATE, &create) ? create.handle : 0;
}

inline bool create_buffers(std::int64_t count, std::vector<std::uint32_t> &handles)
{
	for (std::int64_t i = 0; i < count; i++) {
		std::uint32_t const handle = create_buffer();
		if (!handle)
			return false;
		handles.push_back(handle);
	}
	return true;
}

inline bool close_buffer(std::uint32_t handle)
{
	zil_gem_close close{handle, 0};
	return request(ZIL_IOCTL_GEM_CLOSE, &close);
}

/* A new context's id, 0 on failure. */
inline std::uint32_t create_context()
{
	zil_i915_gem_context_create context{};
	return request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &context) ? context.ctx_id : 0;
}

inline bool destroy_context(std::uint32_t ctx_id)
{
	zil_i915_gem_context_destroy destroy{ctx_id, 0};
	return request(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy);
}

/* A buffer that holds a batch of MI_BATCH_BUFFER_END alone; 0 on failure. */
inline std::uint32_t nop_batch()
{
	std::uint32_t const handle = create_buffer();
	zil_i915_gem_mmap map{};
	map.handle = handle;
	if (!handle || !request(ZIL_IOCTL_I915_GEM_MMAP, &map))
		return 0;
	*reinterpret_cast<std::uint32_t *>(std::uintptr_t(map.addr_ptr)) = mi_batch_buffer_end;
	return handle;
}

/* An execution list of the buffers, in the given order (the batch last),
 * the i-th pinned at page first_page + i above base_address. */
class Exec_list
{
	std::vector<zil_i915_gem_exec_object2> _objects;

public:
	explicit Exec_list(std::vector<std::uint32_t> const &handles, std::uint64_t first_page = 0)
	    : _objects(handles.size())
	{
		for (std::size_t i = 0; i < handles.size(); i++) {
			_objects[i] = {};
			_objects[i].handle = handles[i];
			_objects[i].offset = base_address + (first_page + i) * 4096;
		}
	}

	bool execute(std::uint32_t ctx_id)
	{
		zil_i915_gem_execbuffer2 exec{};
		exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(_objects.data());
		exec.buffer_count = std::uint32_t(_objects.size());
		exec.flags = ZIL_I915_EXEC_NO_RELOC;
		exec.rsvd1 = ctx_id;
		return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
	}
};

} // namespace Zil::Bench

#endif
