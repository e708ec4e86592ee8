/*
 * CPU mapping of buffers: GEM_MMAP, the refused mapping commands, and the
 * backend side of zil_munmap and zil_lseek.
 */
#include "call.h"

#include <climits>
#include <unistd.h>

namespace Zil
{

int Call::_device_gem_mmap(zil_i915_gem_mmap *arg)
{
	Buffer *const buffer = _lookup_buffer(arg->handle);
	if (!buffer)
		return failure(EINVAL);
	if (!buffer->mmap(_env))
		return failure(ENOMEM);
	arg->addr_ptr = buffer->local_addr;
	return 0;
}

int Call::_device_gem_sw_finish()
{
	Orvane::error("_device_gem_sw_finish", " called - unsupported");
	return 0;
}

int Call::_device_gem_mmap_gtt()
{
	Orvane::error("_device_gem_mmap_gtt", " not implemented");
	return failure(EINVAL);
}

int Call::unmap_buffer(void *address, std::size_t length)
{
	Lock_guard guard(*this);
	if (_gone)
		return failure(EIO);

	std::uint64_t const addr = reinterpret_cast<std::uintptr_t>(address);
	bool found = false;
	bool removed = false;

	_buffer_space.for_each([&](Buffer &buffer) {
		/* an unmapped buffer (address 0) is never a match */
		if (found || !buffer.local_addr || buffer.local_addr != addr)
			return;
		found = true;
		if (buffer.vram.size != length) {
			Orvane::warning("operator()", " size mismatch");
			return;
		}
		buffer.unmap();
		removed = true;
	});

	if (removed)
		return 0;
	if (!found)
		Orvane::warning("unmap_buffer", " unknown region ",
		                static_cast<void const *>(address), "+", Orvane::Hex(length));
	return failure(EINVAL);
}

int Call::exported_buffer_size(int fd, off_t offset, int whence)
{
	if (fd != _prime_fd || offset != 0 || whence != SEEK_END)
		return -1;

	try {
		std::uint64_t const size =
		        _buffer_space.apply(Orvane::Id_space<Buffer>::Id{_prime_handle.load()},
		                            [](Buffer &buffer) { return buffer.vram.size; });
		/* an int cannot hold it: no wrong number in its place */
		if (size > std::uint64_t(INT_MAX))
			return failure(EOVERFLOW);
		return static_cast<int>(size);
	} catch (Orvane::Id_space<Buffer>::Unknown_id) {
		return failure(EINVAL);
	}
}

} // namespace Zil
