/*
 * Threads that make one kind of request each, over and over, until told to
 * stop: device parameters, buffers created and closed, buffers mapped and
 * unmapped, contexts created and destroyed, executions of a nop batch in a
 * context of the thread's own, GPU unmappings, sync objects and the size
 * query of the exported buffer. Each thread works on objects of its own,
 * so every request succeeds while the backend is there; a failure with
 * any errno but EIO (the backend gone) is counted as unexpected.
 *
 *   Request_loops loops;          // all kinds running
 *   loops.wait_until_each_ran(3); // every thread through 3 requests
 *   loops.stop();                 // joins them
 */
#ifndef ZIL_TEST_REQUEST_LOOPS_H
#define ZIL_TEST_REQUEST_LOOPS_H

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "zil_backend.h"
#include "zil_i915.h"
#include "zil_ioctl.h"

namespace Zil::Test
{

class Request_loops
{
public:
	struct Loop {
		std::atomic<std::uint64_t> rounds{0};
		std::atomic<std::uint64_t> unexpected{0};
		std::atomic<int> last_errno{0};
	};

private:
	std::atomic<bool> _stop{false};
	std::vector<std::unique_ptr<Loop>> _loops;
	std::vector<std::thread> _threads;

	static int ioctl(unsigned long code, void *arg) { return orvane_ioctl(-1, code, arg); }

	/* Counts a failed step; false: stop this round. */
	static bool ok(Loop &loop, int result)
	{
		if (result == 0)
			return true;
		loop.last_errno = errno;
		if (errno != EIO)
			loop.unexpected++;
		return false;
	}

	static std::uint32_t new_buffer(Loop &loop)
	{
		zil_i915_gem_create create{4096, 0, 0};
		return ok(loop, ioctl(ZIL_IOCTL_I915_GEM_CREATE, &create)) ? create.handle : 0;
	}

	static void close_buffer(Loop &loop, std::uint32_t handle)
	{
		zil_gem_close close{handle, 0};
		ok(loop, ioctl(ZIL_IOCTL_GEM_CLOSE, &close));
	}

	static void getparam(Loop &loop)
	{
		int chip = 0;
		zil_i915_getparam gp{};
		gp.param = ZIL_I915_PARAM_CHIPSET_ID;
		gp.value = reinterpret_cast<std::uintptr_t>(&chip);
		ok(loop, ioctl(ZIL_IOCTL_I915_GETPARAM, &gp));
	}

	static void create_close(Loop &loop)
	{
		if (std::uint32_t const handle = new_buffer(loop))
			close_buffer(loop, handle);
	}

	static void map_unmap(Loop &loop)
	{
		std::uint32_t const handle = new_buffer(loop);
		if (!handle)
			return;
		zil_i915_gem_mmap map{};
		map.handle = handle;
		if (ok(loop, ioctl(ZIL_IOCTL_I915_GEM_MMAP, &map))) {
			*reinterpret_cast<std::uint32_t *>(std::uintptr_t(map.addr_ptr)) = 1;
			ok(loop, zil_munmap(reinterpret_cast<void *>(std::uintptr_t(map.addr_ptr)),
			                    4096));
		}
		close_buffer(loop, handle);
	}

	static void context(Loop &loop)
	{
		zil_i915_gem_context_create create{};
		if (!ok(loop, ioctl(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &create)))
			return;
		zil_i915_gem_context_destroy destroy{create.ctx_id, 0};
		ok(loop, ioctl(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy));
	}

	/* A context and a nop batch of the thread's own, executed and then
	 * unmapped from the GPU (zil_unmap_ppgtt) in turns. */
	static void executions(Loop &loop, std::atomic<bool> const &stop)
	{
		zil_i915_gem_context_create create{};
		if (!ok(loop, ioctl(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &create)))
			return;
		std::uint32_t const batch = new_buffer(loop);
		zil_i915_gem_mmap map{};
		map.handle = batch;
		if (!batch || !ok(loop, ioctl(ZIL_IOCTL_I915_GEM_MMAP, &map)))
			return;
		*reinterpret_cast<std::uint32_t *>(std::uintptr_t(map.addr_ptr)) = 0x05000000;
		zil_i915_gem_exec_object2 object{};
		object.handle = batch;
		object.offset = 0x100000;
		zil_i915_gem_execbuffer2 exec{};
		exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(&object);
		exec.buffer_count = 1;
		exec.flags = ZIL_I915_EXEC_NO_RELOC;
		exec.rsvd1 = create.ctx_id;
		while (!stop) {
			ok(loop, ioctl(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec));
			zil_unmap_ppgtt(batch);
			loop.rounds++;
		}
	}

	static void sync_objects(Loop &loop)
	{
		zil_syncobj_create create{};
		if (!ok(loop, ioctl(ZIL_IOCTL_SYNCOBJ_CREATE, &create)))
			return;
		zil_syncobj_destroy destroy{create.handle, 0};
		ok(loop, ioctl(ZIL_IOCTL_SYNCOBJ_DESTROY, &destroy));
	}

	/* no buffer is exported: the answer is -1, whatever the backend's state */
	static void exported_size(Loop &) { zil_lseek(44, 0, SEEK_END); }

	void _start(std::function<void(Loop &)> step)
	{
		_loops.push_back(std::make_unique<Loop>());
		Loop &loop = *_loops.back();
		_threads.emplace_back([this, &loop, step] {
			while (!_stop) {
				step(loop);
				loop.rounds++;
			}
		});
	}

public:
	Request_loops()
	{
		for (auto step : {getparam, create_close, map_unmap, context, sync_objects,
		                  exported_size})
			_start(step);
		_loops.push_back(std::make_unique<Loop>());
		Loop &loop = *_loops.back();
		_threads.emplace_back([this, &loop] { executions(loop, _stop); });
	}

	~Request_loops() { stop(); }

	Request_loops(Request_loops const &) = delete;
	Request_loops &operator=(Request_loops const &) = delete;

	/* Waits until every thread made at least n rounds; false after a
	 * long while without. */
	bool wait_until_each_ran(std::uint64_t n)
	{
		auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		for (auto const &loop : _loops)
			while (loop->rounds < n) {
				if (std::chrono::steady_clock::now() > until)
					return false;
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
		return true;
	}

	/* Unexpected failures over all threads so far. */
	std::uint64_t unexpected() const
	{
		std::uint64_t n = 0;
		for (auto const &loop : _loops)
			n += loop->unexpected;
		return n;
	}

	void stop()
	{
		_stop = true;
		for (std::thread &thread : _threads)
			if (thread.joinable())
				thread.join();
	}
};

} // namespace Zil::Test

#endif
