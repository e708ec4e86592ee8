/*
 * Buffer creation and release, and the buffer commands that need no
 * buffer state.
 */
#include "call.h"

namespace Zil
{

Buffer *Call::_lookup_buffer(std::uint64_t handle)
{
	return _buffer_space.find({handle});
}

bool Call::buffer_vram(std::uint64_t handle, Gpu::Vram_allocation &vram)
{
	Buffer const *const buffer = _lookup_buffer(handle);
	if (!buffer)
		return false;
	vram = buffer->vram;
	return true;
}

Buffer *Call::_new_buffer(std::uint64_t size)
{
	Gpu::Vram_allocation const vram = _vram_allocator.alloc(size);
	if (!vram.valid()) {
		Orvane::error("VRAM allocation of size ", size / 1024, "KB failed");
		return nullptr;
	}
	try {
		return Orvane::create<Buffer>(_heap, _env, _buffer_space, vram);
	} catch (...) {
		_vram_allocator.free(vram, false);
		throw;
	}
}

int Call::_device_gem_create(zil_i915_gem_create *arg)
{
	std::uint64_t const size = round_page(arg->size);
	/* every handle a client can tell is given: nothing more is made */
	if (!buffer_handle_left())
		return failure(ENOSPC);

	Buffer const *created = nullptr;
	_gpu_op([&] { _alloc_buffer(size, [&](Buffer const &buffer) { created = &buffer; }); });
	if (!created)
		return failure(size ? ENOMEM : EINVAL);

	arg->size = size;
	arg->handle = static_cast<std::uint32_t>(created->id());
	return 0;
}

void Call::_release_buffer(Buffer &buffer, bool teardown)
{
	/* at the teardown the chunks go next, with nothing handed out again */
	if (buffer.vram.size && !teardown)
		_vram_allocator.free(buffer.vram, buffer.written);
	buffer.unmap();
	/* records that a failed teardown step left behind go with their
	 * contexts */
	Buffer_holder::detach_all(buffer.holders);
	buffer.vram.cap = {};
	Orvane::destroy(_heap, &buffer);
}

int Call::_free_buffer(std::uint64_t handle)
{
	Buffer *const buffer = _lookup_buffer(handle);
	if (!buffer) {
		Orvane::error("_free_buffer", ": invalid handle ", handle);
		return failure(EINVAL);
	}
	_drop_buffer_from_contexts(*buffer);
	_release_buffer(*buffer);
	return 0;
}

void Call::_teardown_buffer(std::uint64_t handle)
{
	Buffer *const buffer = _lookup_buffer(handle);
	if (!buffer)
		return;
	try {
		_drop_buffer_from_contexts(*buffer);
	} catch (...) {
		/* the contexts go next, with their sessions */
	}
	_release_buffer(*buffer, true);
}

int Call::_device_gem_madvise(zil_i915_gem_madvise *arg)
{
	arg->retained = 1;
	return 0;
}

} // namespace Zil
