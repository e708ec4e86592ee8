/*
 * Zil::Call: the backend object, one per process. It serves every request
 * code that the C API hands to orvane_ioctl against the main GPU session
 * and owns the heap, that session, the VRAM chunks, the buffers, the
 * contexts and the sync objects.
 *
 * Each request runs with the backend lock held (ioctl, unmap_buffer and
 * unmap_buffer_ppgtt take it); each registry has its own mutex besides,
 * held only around one lookup, insertion, removal or walk. The requests
 * take the lock in the order in which they arrived: each passes the
 * backend's ticket gate before it takes the lock, and so do the fork
 * handlers and the teardown at exit. Lock order: the gate, the backend
 * lock, context registry, a context's buffer records.
 *
 * At exit the backend's contents go (shut_down) but the object stays, its
 * gate and lock with it: a request that comes later finds the backend
 * gone once it holds the lock and fails with EIO.
 *
 * Handlers signal failure by -1 with errno set (Zil::failure) or by raising;
 * ioctl turns every exception into -1 with a definite errno, so that no
 * exception, lock or errno of EINTR/EAGAIN leaves a request.
 */
#ifndef ZIL_BACKEND_CALL_H
#define ZIL_BACKEND_CALL_H

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "buffer.h"
#include "quota.h"
#include "ticket_gate.h"
#include "vram.h"
#include "orvane/env.h"
#include "orvane/framework/id_space.h"
#include "orvane/gpu_info.h"
#include "orvane/gpu_session.h"
#include "orvane/heap.h"
#include "orvane/log.h"
#include "zil_i915.h"
#include "zil_ioctl.h"

namespace Zil
{

class Context; /* backend/context.h */

/* Result of a failed request: errno = err, -1. */
inline int failure(int err = EINVAL)
{
	errno = err;
	return -1;
}

/* err as a request's errno: a definite number that never asks the caller
 * to repeat (callers repeat requests that fail with EINTR or EAGAIN) */
inline int definite_errno(int err)
{
	return (err == 0 || err == EINTR || err == EAGAIN) ? EINVAL : err;
}

/* Size rounded up to whole pages, in wrapping 64-bit arithmetic. */
inline std::uint64_t round_page(std::uint64_t size)
{
	return (size + 0xfffu) & ~std::uint64_t(0xfff);
}

class Call
{
public:
	/* A sync object without a fence: only its registry entry. */
	struct Sync_obj {
		Orvane::Id_space<Sync_obj>::Element elem;

		explicit Sync_obj(Orvane::Id_space<Sync_obj> &space);
	};

	/* Descriptor number that buffer sharing hands out. */
	static constexpr int PRIME_FD = 44;

private:
	/* --- members, in order ------------------------------------------ */

	Orvane::Env &_env;
	Orvane::Heap _heap;
	Gpu::Connection _gpu;
	Gpu::Info const *_gpu_info;
	std::uint64_t const _available_gtt_size;
	Gpu::Vram_allocator _vram_allocator;
	Orvane::Id_space<Buffer> _buffer_space{};
	Orvane::Id_space<Context> _context_space{};
	/* handles are 32 bits wide */
	Orvane::Id_space<Sync_obj> _sync_obj_space{0xffffffffu};
	int const _prime_fd{PRIME_FD};
	/* read by zil_lseek without the backend lock */
	std::atomic<std::uint64_t> _prime_handle{0};
	pthread_mutex_t _lock = PTHREAD_MUTEX_INITIALIZER;

	/* --- added members ------------------------------------------------ */

	/* passed before _lock, by every taker of _lock */
	Ticket_gate _gate{};
	/* set by shut_down under _lock: every later request fails with EIO */
	bool _gone{false};

	/*
	 * The backend lock for one request, in arrival order: the gate, then
	 * the mutex. A thread that finds the gate empty and the mutex free
	 * takes the mutex at once, since nobody arrived before it; one that
	 * does not find both draws a ticket.
	 */
	class Lock_guard
	{
		Call &_call;
		bool _gated{false};

	public:
		explicit Lock_guard(Call &call);
		~Lock_guard();
		Lock_guard(Lock_guard const &) = delete;
		Lock_guard &operator=(Lock_guard const &) = delete;
	};

	/* Teardown steps 1 to 3: buffers, contexts, sync objects. */
	void _release_all();

	/* --- dispatch (backend/device_ioctl.cpp, backend/generic_ioctl.cpp) */

	int _device_ioctl(unsigned command, void *arg);
	int _generic_ioctl(unsigned number, void *arg);

	/* --- buffers and VRAM (backend/buffers.cpp) ---------------------- */

	/*
	 * Runs fn under the quota policy of the main session: Out_of_caps
	 * upgrades by 2 capabilities and repeats without limit; Out_of_ram
	 * upgrades by 2 MiB and repeats while fewer than 'attempts' runs were
	 * made (~0U: no limit, 0: raises at once). A refused upgrade raises
	 * from the platform.
	 */
	template <typename FN> auto _gpu_op(FN const &fn, unsigned attempts = ~0U) -> decltype(fn())
	{
		return with_main_quota(_gpu, fn, attempts);
	}

	/* One attempt: creates a buffer of at least size bytes and calls
	 * fn(Buffer const &); creates nothing and logs when no VRAM range is
	 * found. Runs inside _gpu_op. */
	template <typename FN> void _alloc_buffer(std::uint64_t size, FN const &fn)
	{
		Buffer const *buffer = _new_buffer(round_page(size));
		if (buffer)
			fn(*buffer);
	}

	Buffer *_new_buffer(std::uint64_t size);

	Buffer *_lookup_buffer(std::uint64_t handle);

	/* 0, or -1 (EINVAL) when the handle names no buffer. */
	int _free_buffer(std::uint64_t handle);

	/* Steps of _free_buffer after the contexts let go of the buffer:
	 * VRAM range (not given back at the teardown), CPU mapping, registry
	 * entry and memory. */
	void _release_buffer(Buffer &buffer, bool teardown = false);

	/* _free_buffer for the teardown, which must not stop at a failing
	 * session call. */
	void _teardown_buffer(std::uint64_t handle);

	int _device_gem_create(zil_i915_gem_create *arg);
	int _device_gem_madvise(zil_i915_gem_madvise *arg);

	/* --- CPU mapping (backend/cpu_mapping.cpp) ----------------------- */

	int _device_gem_mmap(zil_i915_gem_mmap *arg);
	int _device_gem_sw_finish();
	int _device_gem_mmap_gtt();

	/* --- contexts, execution, parameters (backend/context*.cpp,
	 *     backend/exec*.cpp, backend/device_params*.cpp, query*.cpp) --- */

	int _device_getparam(zil_i915_getparam *arg);
	int _device_gem_get_aperture(zil_i915_gem_get_aperture *arg);
	int _device_query(zil_i915_query *arg);
	int _device_gem_context_create(zil_i915_gem_context_create *arg);
	int _device_gem_context_destroy(zil_i915_gem_context_destroy *arg);
	int _device_gem_context_getparam(zil_i915_gem_context_param *arg);
	int _device_gem_context_setparam(zil_i915_gem_context_param *arg);
	int _device_gem_execbuffer2(zil_i915_gem_execbuffer2 *arg);
	int _device_gem_busy(zil_i915_gem_busy *arg);
	int _device_gem_wait(zil_i915_gem_wait *arg);

	/* Step 2 of _free_buffer: unmaps the buffer in every context that
	 * holds a record of it, in ascending context id order, and deletes
	 * those records; the other contexts are not visited. Backend lock
	 * held. */
	void _drop_buffer_from_contexts(Buffer &buffer);

	/* Teardown step 2: closes, frees the imports of and deletes every
	 * context. */
	void _destroy_contexts();

	/* --- generic requests (backend/generic_ioctl.cpp) ----------------- */

	int _generic_version(zil_version *arg);
	int _generic_gem_close(zil_gem_close *arg);
	int _generic_gem_flink(zil_gem_flink *arg);
	int _generic_gem_open(zil_gem_open *arg);
	int _generic_get_cap(zil_get_cap *arg);
	int _generic_prime_handle_to_fd(zil_prime_handle *arg);
	int _generic_prime_fd_to_handle(zil_prime_handle *arg, void const *return_address);
	int _generic_syncobj_create(zil_syncobj_create *arg);
	int _generic_syncobj_destroy(zil_syncobj_destroy *arg);
	int _generic_syncobj_wait(zil_syncobj_wait *arg);

public:
	/* Opens the main session with its information block; raises when
	 * the session cannot be opened or comes without a block. */
	Call();
	~Call();

	Call(Call const &) = delete;
	Call &operator=(Call const &) = delete;

	/* orvane_ioctl: takes the backend lock and splits by request number. */
	int ioctl(unsigned long request, void *arg);

	/* zil_munmap: 0, or -1 (EINVAL) when no buffer is mapped at address
	 * with that length. Takes the backend lock. */
	int unmap_buffer(void *address, std::size_t length);

	/* zil_lseek: size of the exported buffer for (44, 0, SEEK_END), else -1.
	 * Takes only the buffer registry's mutex. */
	int exported_buffer_size(int fd, off_t offset, int whence);

	/* zil_unmap_ppgtt: removes the buffer's GPU mappings in every context,
	 * keeping the records. Takes the backend lock. */
	void unmap_buffer_ppgtt(std::uint64_t handle);

	/* The exit handler: waits for its turn at the gate and for the
	 * request in flight, releases the buffers, contexts and sync objects
	 * and marks the backend gone. The object, its gate and its lock stay,
	 * so that a request that comes later fails with EIO. Once. */
	void shut_down();

	/* Whether shut_down ran. */
	bool gone();

	/* Around fork: the prepare handler takes the gate, the backend lock
	 * (after the request in flight) and the buffer registry's mutex
	 * (which zil_lseek takes alone); the parent frees them, the child
	 * starts with a fresh gate, a free lock and a free registry. */
	void fork_hold();
	void fork_release_parent();
	void fork_release_child();

	/* The main session's information block (read only). */
	Gpu::Info const &info() const { return *_gpu_info; }

	/* For the platform's test API and benchmarks. */
	Gpu::Connection &main_connection() { return _gpu; }
	Orvane::Heap &heap() { return _heap; }
	std::uint64_t chunk_count() { return _vram_allocator.chunk_count(); }
	std::uint64_t buffer_count() { return _buffer_space.count(); }

	/* A copy of the buffer's VRAM allocation; false for an unknown handle. */
	bool buffer_vram(std::uint64_t handle, Gpu::Vram_allocation &vram);
};

/* The backend object, or null before zil_init succeeded. Not locked: use it
 * where zil_init cannot run at the same time. */
Call *call();

} // namespace Zil

#endif
