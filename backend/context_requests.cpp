/*
 * The context requests of Zil::Call: CONTEXT_CREATE and CONTEXT_DESTROY,
 * dropping a released buffer from every context, zil_unmap_ppgtt, and the
 * contexts' part of the backend's teardown.
 */
#include <sys/stat.h>

#include "backend/call.h"
#include "backend/context.h"
#include "platform/libc.h"
#include "platform/log.h"
#include "platform/vfs_gpu.h"
#include "zil_backend.h"

namespace Zil
{

namespace
{

char const *const gpu_node = "/dev/gpu";

/* errno of a failed platform call as a request's result: a definite number
 * that never asks the caller to repeat */
int failed_call_errno()
{
	return (errno == 0 || errno == EINTR || errno == EAGAIN) ? EINVAL : errno;
}

/* Removes the context from the registry, frees it and closes its
 * descriptor, which ends its session. */
void destroy_context(Orvane::Allocator &heap, Context &context)
{
	int const fd = context.fd();
	Orvane::destroy(heap, &context);
	orvane_libc_close(fd);
}

} // namespace

int Call::_device_gem_context_create(zil_i915_gem_context_create *arg)
{
	int const fd = orvane_libc_open(gpu_node, 0);
	if (fd < 0) {
		int const err = failed_call_errno();
		Orvane::error("Failed to open '/dev/gpu': ",
		              "try configure '<gpu>' in 'dev' directory of VFS'");
		return failure(err);
	}

	struct stat st {
	};
	if (orvane_libc_fstat(fd, &st) != 0) {
		int const err = failed_call_errno();
		Orvane::error("Could not stat '/dev/gpu'");
		orvane_libc_close(fd);
		return failure(err);
	}

	Gpu::Connection *const gpu = vfs_gpu_connection((unsigned long)st.st_ino);
	if (!gpu) {
		Orvane::error("Could not find GPU session for id: ", (unsigned long)st.st_ino);
		orvane_libc_close(fd);
		return failure(ENODEV);
	}

	Context *context = nullptr;
	try {
		context = Orvane::create<Context>(_heap, *gpu, _gpu, _heap, _buffer_space,
		                                  gpu->info(), fd, _context_space);
	} catch (...) {
		orvane_libc_close(fd);
		throw;
	}
	arg->ctx_id = std::uint32_t(context->id() + 1);
	return 0;
}

int Call::_device_gem_context_destroy(zil_i915_gem_context_destroy *arg)
{
	Context *const context = Context::find(_context_space, std::uint64_t(arg->ctx_id) - 1);
	if (!context)
		return 0;

	context->_release();
	destroy_context(_heap, *context);
	return 0;
}

void Call::_drop_buffer_from_contexts(std::uint64_t handle)
{
	_context_space.for_each<Context>([&](Context &context) { context._drop_buffer(handle); });
}

void Call::_destroy_contexts()
{
	Context *context = nullptr;
	while (_context_space.apply_any<Context>([&](Context &c) { context = &c; })) {
		try {
			context->_release_at_teardown();
		} catch (...) {
			/* the session ends with the descriptor all the same */
		}
		destroy_context(_heap, *context);
	}
}

void Call::unmap_buffer_ppgtt(std::uint64_t handle)
{
	Lock_guard guard(_lock);
	_context_space.for_each<Context>([&](Context &context) {
		try {
			context._unmap_buffer(handle);
		} catch (...) {
			/* no result to report it with; the other contexts go on */
		}
	});
}

} // namespace Zil

void zil_unmap_ppgtt(unsigned int handle)
{
	if (Zil::Call *call = Zil::call())
		call->unmap_buffer_ppgtt(handle);
}
