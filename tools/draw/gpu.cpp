/*
 * Wraps GEM buffers and GPU contexts as owning objects and submits batches that use them. A
 * constructor obtains the handle, close() or destroy() gives it back and raises on failure, and
 * the destructor does the same but swallows that failure. execute() only borrows its buffers and
 * context.
 */
#include "gpu.h"

#include <vector>

#include "../client.h"

namespace Draw
{

Gem_buffer::Gem_buffer(std::uint64_t size)
{
	zil_i915_gem_create create{};
	create.size = size;
	CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_CREATE, &create);
	_handle = create.handle;
	// The device may grant more than was asked for, so the mapping below takes the granted size.
	_size = create.size;

	zil_i915_gem_mmap map{};
	map.handle = _handle;
	map.size = _size;
	try {
		CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_MMAP, &map);
	} catch (...) {
		// No destructor runs for an object whose constructor threw, so the handle is given back
		// here.
		close();
		throw;
	}
	_cpu = reinterpret_cast<void *>(std::uintptr_t(map.addr_ptr));
}

void Gem_buffer::close()
{
	if (!_handle)
		return;
	zil_gem_close gem_close{};
	gem_close.handle = _handle;
	// Cleared before the request, so a close that raises is not tried again by the destructor.
	_handle = 0;
	_cpu = nullptr;
	CLIENT_REQUEST(ZIL_IOCTL_GEM_CLOSE, &gem_close);
}

Gem_buffer::~Gem_buffer()
{
	try {
		close();
	} catch (Client::Request_failed const &) {
		/* on the way out after another failure; that one is reported */
	}
}

Context::Context()
{
	zil_i915_gem_context_create create{};
	CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &create);
	_id = create.ctx_id;
}

void Context::destroy()
{
	if (!_id)
		return;
	zil_i915_gem_context_destroy destroy{};
	destroy.ctx_id = _id;
	_id = 0;
	CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy);
}

Context::~Context()
{
	try {
		destroy();
	} catch (Client::Request_failed const &) {
	}
}

void execute(Context const &context, Placement const *placements, unsigned count,
             std::uint32_t batch_bytes)
{
	std::vector<zil_i915_gem_exec_object2> objects(count);
	for (unsigned i = 0; i < count; i++) {
		objects[i] = {};
		objects[i].handle = placements[i].buffer->handle();
		objects[i].offset = placements[i].address;
	}

	zil_i915_gem_execbuffer2 exec{};
	exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(objects.data());
	exec.buffer_count = count;
	exec.batch_len = batch_bytes;
	exec.flags = ZIL_I915_EXEC_NO_RELOC;
	exec.rsvd1 = context.id();
	CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
}

} // namespace Draw
