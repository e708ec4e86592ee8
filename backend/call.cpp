/*
 * The backend object: construction, teardown and the request entry with
 * the backend lock.
 */
#include "call.h"

#include <new>

#include "boundary_errno.h"

#include "orvane/exception.h"
#include "orvane/vfs_gpu.h"

namespace Zil
{

namespace
{

/* The main session must come with its information block. */
struct No_info_block : Orvane::Exception {
};

Gpu::Info const *attached_info(Gpu::Connection &gpu)
{
	Gpu::Info const *info = gpu.info();
	if (!info)
		throw No_info_block();
	return info;
}

} // namespace

Call::Sync_obj::Sync_obj(Orvane::Id_space<Sync_obj> &space) : elem(*this, space) {}

Call::Call()
    : _env(vfs_gpu_env()), _heap(_env.ram(), _env.rm()), _gpu(_env, 0x100000, ""),
      _gpu_info(attached_info(_gpu)), _available_gtt_size(_gpu_info->aperture_size),
      _vram_allocator(_gpu, _heap)
{
	/* id 0, never handed out: client sync objects start at 1 */
	Orvane::create<Sync_obj>(_heap, _sync_obj_space);
}

Call::~Call()
{
	if (!_gone)
		_release_all();
	pthread_mutex_destroy(&_lock);
}

void Call::_release_all()
{
	for (;;) {
		std::uint64_t handle = 0;
		if (!_buffer_space.apply_any([&](Buffer &buffer) { handle = buffer.id(); }))
			break;
		_teardown_buffer(handle);
	}

	_destroy_contexts();

	for (;;) {
		Sync_obj *obj = nullptr;
		if (!_sync_obj_space.apply_any([&](Sync_obj &o) { obj = &o; }))
			break;
		Orvane::destroy(_heap, obj);
	}
}

Call::Lock_guard::Lock_guard(Call &call) : _call(call)
{
	if (call._gate.queued() == 0 && pthread_mutex_trylock(&call._lock) == 0)
		return;
	call._gate.pass();
	_gated = true;
	pthread_mutex_lock(&call._lock);
}

Call::Lock_guard::~Lock_guard()
{
	pthread_mutex_unlock(&_call._lock);
	if (_gated)
		_call._gate.leave();
}

void Call::shut_down()
{
	Lock_guard guard(*this);
	if (_gone)
		return;
	_gone = true;
	_release_all();
}

bool Call::gone()
{
	Lock_guard guard(*this);
	return _gone;
}

/*
 * With the backend lock held, the only registry that another thread can
 * hold is the buffer registry (zil_lseek takes it alone); the registries
 * are taken after the backend lock, as in every request.
 */
void Call::fork_hold()
{
	_gate.pass();
	pthread_mutex_lock(&_lock);
	_buffer_space.fork_hold();
}

void Call::fork_release_parent()
{
	_buffer_space.fork_release();
	pthread_mutex_unlock(&_lock);
	_gate.leave();
}

void Call::fork_release_child()
{
	/* the forking thread, the child's only one, holds them all */
	_buffer_space.fork_release();
	pthread_mutex_unlock(&_lock);
	_gate.reset();
}

int Call::ioctl(unsigned long request, void *arg)
{
	int const saved_errno = errno;
	int result = -1;

	Lock_guard guard(*this);
	if (_gone)
		return failure(EIO);
	errno = 0;
	try {
		unsigned const number = request & 0xffu;
		if (number >= ZIL_COMMAND_BASE && number <= 0x9fu)
			result = _device_ioctl(number - ZIL_COMMAND_BASE, arg);
		else
			result = _generic_ioctl(number, arg);
	} catch (...) {
		/* a fault that no handler of the request answered */
		errno = boundary_errno(EINVAL);
	}

	if (result != -1) {
		errno = saved_errno;
		return result;
	}
	return failure(definite_errno(errno));
}

} // namespace Zil
