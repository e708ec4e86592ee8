/*
 * The context requests of Zil::Call: CONTEXT_CREATE and CONTEXT_DESTROY,
 * dropping a released buffer from the contexts that hold a record of it,
 * zil_unmap_ppgtt, and the contexts' part of the backend's teardown.
 */
#include <sys/stat.h>

#include "call.h"
#include "context.h"
#include "orvane/libc.h"
#include "orvane/log.h"
#include "orvane/vfs_gpu.h"
#include "zil_backend.h"

namespace Zil
{

namespace
{

char const *const gpu_node = "/dev/gpu";

/* A /dev/gpu descriptor until a context takes it: closed when it goes,
 * leaving errno as it was. */
class Node_descriptor
{
	int _fd;

public:
	explicit Node_descriptor(int fd) : _fd(fd) {}

	~Node_descriptor()
	{
		if (_fd < 0)
			return;
		int const saved_errno = errno;
		orvane_libc_close(_fd);
		errno = saved_errno;
	}

	Node_descriptor(Node_descriptor const &) = delete;
	Node_descriptor &operator=(Node_descriptor const &) = delete;

	int fd() const { return _fd; }

	/* The descriptor, no longer closed here. */
	int release()
	{
		int const fd = _fd;
		_fd = -1;
		return fd;
	}
};

} // namespace

int Call::_device_gem_context_create(zil_i915_gem_context_create *arg)
{
	Node_descriptor node(orvane_libc_open(gpu_node, 0));
	if (node.fd() < 0) {
		int const err = definite_errno(errno);
		Orvane::error("Failed to open '/dev/gpu': ",
		              "try configure '<gpu>' in 'dev' directory of VFS'");
		return failure(err);
	}

	struct stat st {
	};
	if (orvane_libc_fstat(node.fd(), &st) != 0) {
		int const err = definite_errno(errno);
		Orvane::error("Could not stat '/dev/gpu'");
		return failure(err);
	}

	std::shared_ptr<Gpu::Connection> gpu = vfs_gpu_connection((unsigned long)st.st_ino);
	if (!gpu) {
		Orvane::error("Could not find GPU session for id: ", (unsigned long)st.st_ino);
		return failure(ENODEV);
	}

	Gpu::Info const *const info = gpu->info();
	Context const *const context = Orvane::create<Context>(
	        _heap, std::move(gpu), _gpu, _heap, _buffer_space, info, node.fd(),
	        Context::Descriptor_identity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)},
	        _context_space);
	/* the context closes it when it goes */
	node.release();
	arg->ctx_id = std::uint32_t(context->id() + 1);
	return 0;
}

int Call::_device_gem_context_destroy(zil_i915_gem_context_destroy *arg)
{
	Context *const context = Context::find(_context_space, std::uint64_t(arg->ctx_id) - 1);
	if (!context)
		return 0;

	context->_release();
	Orvane::destroy(_heap, context);
	return 0;
}

void Call::_drop_buffer_from_contexts(Buffer &buffer)
{
	/* no context holds a record of it: nothing to visit */
	if (!buffer.holders.first())
		return;
	/* with the context registry's mutex held, the holders in ascending
	 * context id order; each record leaves the set when it goes */
	_context_space.with_mutex([&] {
		while (Buffer_holder *holder = buffer.holders.first()) {
			Context::Buffer *const record = holder->context._lookup(buffer.id());
			if (!record) {
				/* a holder whose record is gone: nothing to drop */
				Buffer_holder::detach_all(buffer.holders);
				return;
			}
			holder->context._free_buffer(*record);
		}
	});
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
		Orvane::destroy(_heap, context);
	}
}

void Call::unmap_buffer_ppgtt(std::uint64_t handle)
{
	Lock_guard guard(*this);
	if (_gone)
		return;
	/* only the contexts holding a record of it can have it mapped */
	Buffer *const buffer = _lookup_buffer(handle);
	if (!buffer)
		return;
	_context_space.with_mutex([&] {
		for (Buffer_holder *h = buffer->holders.first(); h;
		     h = Buffer_holder::Set::next(*h)) {
			Context::Buffer *const record = h->context._lookup(handle);
			try {
				if (record)
					h->context._unmap_buffer(*record);
			} catch (...) {
				/* no result to report it with; the other contexts go on */
			}
		}
	});
}

} // namespace Zil

void zil_unmap_ppgtt(unsigned int handle)
{
	if (Zil::Call *call = Zil::call())
		call->unmap_buffer_ppgtt(handle);
}
