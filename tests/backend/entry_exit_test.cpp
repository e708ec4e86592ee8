/*
 * The backend at process exit: the exit handler waits for the request in
 * flight, empties the backend and marks it gone; every request after it
 * fails with EIO, and a process that exits while other threads make every
 * kind of request ends cleanly.
 */
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "context_fixture.h"
#include "request_loops.h"

using namespace Zil::Test;
namespace Test_gpu = Orvane::Host::Test_gpu;

class Entry_exit : public Context_in_use
{
};

// One request kind for the parameterised test. All calls share a signature so that they fit one
// table; those that need no buffer or context ignore the arguments.
struct Refused {
	char const *name;
	int (*call)(std::uint32_t handle, std::uint32_t ctx_id);
};

class Entry_exit_refused : public Entry_exit, public ::testing::WithParamInterface<Refused>
{
};

// The buffer, its mapping and the context are made while the backend still works, so the arguments
// are good ones and EIO can only come from the backend being gone.
TEST_P(Entry_exit_refused, a_request_after_the_exit_handler_fails_with_eio)
{
	std::uint32_t const handle = create(4096);
	ASSERT_NE(map(handle), nullptr);
	// Called directly instead of through process exit, which leaves the process alive to make the
	// request and look at the result.
	backend().shut_down();
	ASSERT_TRUE(backend().gone());

	errno = 0;
	EXPECT_EQ(GetParam().call(handle, ctx), -1);
	EXPECT_EQ(errno, EIO);
}

namespace
{

// Also called with zeros by the tests further down, as the simplest request for asking whether the
// backend still answers.
int getparam(std::uint32_t, std::uint32_t)
{
	int chip = 0;
	zil_i915_getparam gp{};
	gp.param = ZIL_I915_PARAM_CHIPSET_ID;
	gp.value = reinterpret_cast<std::uintptr_t>(&chip);
	return request(ZIL_IOCTL_I915_GETPARAM, &gp);
}

int gem_create(std::uint32_t, std::uint32_t)
{
	zil_i915_gem_create create{4096, 0, 0};
	return request(ZIL_IOCTL_I915_GEM_CREATE, &create);
}

int gem_mmap(std::uint32_t handle, std::uint32_t)
{
	zil_i915_gem_mmap map{};
	map.handle = handle;
	return request(ZIL_IOCTL_I915_GEM_MMAP, &map);
}

int gem_close(std::uint32_t handle, std::uint32_t)
{
	zil_gem_close close{handle, 0};
	return request(ZIL_IOCTL_GEM_CLOSE, &close);
}

// Names a live buffer and passes the context id in rsvd1, so that nothing in the record itself
// calls for a refusal.
int execbuffer2(std::uint32_t handle, std::uint32_t ctx_id)
{
	zil_i915_gem_exec_object2 object{};
	object.handle = handle;
	object.offset = 0x10000;
	zil_i915_gem_execbuffer2 exec{};
	exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(&object);
	exec.buffer_count = 1;
	exec.flags = ZIL_I915_EXEC_NO_RELOC;
	exec.rsvd1 = ctx_id;
	return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
}

int context_create(std::uint32_t, std::uint32_t)
{
	zil_i915_gem_context_create create{};
	return request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &create);
}

int context_destroy(std::uint32_t, std::uint32_t ctx_id)
{
	zil_i915_gem_context_destroy destroy{ctx_id, 0};
	return request(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy);
}

int syncobj_create(std::uint32_t, std::uint32_t)
{
	zil_syncobj_create create{};
	return request(ZIL_IOCTL_SYNCOBJ_CREATE, &create);
}

// The address never came from a mapping request. EIO has to be decided before any search for the
// region.
int munmap_any(std::uint32_t, std::uint32_t)
{
	static std::uint32_t word;
	return zil_munmap(&word, 4096);
}

} // namespace

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Requests, Entry_exit_refused,
                         ::testing::Values(Refused{"getparam", getparam},
                                           Refused{"gem_create", gem_create},
                                           Refused{"gem_mmap", gem_mmap},
                                           Refused{"gem_close", gem_close},
                                           Refused{"execbuffer2", execbuffer2},
                                           Refused{"context_create", context_create},
                                           Refused{"context_destroy", context_destroy},
                                           Refused{"syncobj_create", syncobj_create},
                                           Refused{"zil_munmap", munmap_any}),
                         [](auto const &info) { return std::string(info.param.name); });

TEST_F(Entry_exit, the_exit_handler_releases_the_contexts_and_leaves_gpu_unmapping_without_effect)
{
	std::uint32_t const handle = create(4096);
	backend().shut_down();
	EXPECT_FALSE(session_alive(ctx)) << "the context's session ended";
	EXPECT_EQ(backend().buffer_count(), 0u);
	// Returns nothing, so the check is simply that a call with a released handle comes back.
	zil_unmap_ppgtt(handle); /* nothing left to unmap */
	backend().shut_down(); /* once is all it does */
	EXPECT_TRUE(backend().gone());
}

TEST_F(Entry_exit, the_execution_in_flight_ends_before_the_exit_handler_releases_its_context)
{
	std::uint32_t const target = create(4096);
	std::uint32_t const code = batch_buffer(Batch().store(0x10000, 0xE1E1).end());
	// Stretches the batch to 100 ms, so that shut_down reliably arrives while it is still running.
	Test_gpu::set_engine_delay(std::chrono::milliseconds(100));

	int result = -1;
	std::thread executing([&] { result = execute(ctx, {{target, 0x10000}, {code, 0x20000}}); });
	/* submitted: the request waits for the batch with the lock held */
	for (int i = 0; i < 20000 && session_of(ctx).submitted == 0; i++)
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	ASSERT_EQ(session_of(ctx).submitted, 1u);

	// Blocks until the executing thread gives up the backend lock. Were the context released
	// earlier, the execution could not end with 0.
	backend().shut_down();
	// Joining comes before result is read, because the other thread writes it without any other
	// synchronisation.
	executing.join();
	EXPECT_EQ(result, 0) << "the execution completed, errno " << errno;
	EXPECT_EQ(getparam(0, 0), -1);
}

namespace
{

/* What the exit check below looks at, once the backend's handler ran. */
Request_loops *running_loops = nullptr;
// Global, like the pointer above, because a function given to atexit takes no arguments.
std::filesystem::path exit_vfs_root;

// Leaves through _Exit, since the other threads are still making requests and static destructors
// must not run under them. The exit status tells the failures apart: 2 for a request not refused
// with EIO, 3 for an unexpected result in the loops, and 4, set in the test, for loops that never
// got going.
void after_the_backend_exit_handler()
{
	/* the other threads go on meanwhile, the one that waited for its
	 * batch included */
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	int const refused = getparam(0, 0) == -1 && errno == EIO ? 0 : 2;
	int const clean = running_loops && running_loops->unexpected() == 0 ? 0 : 3;
	std::error_code ec;
	// The error_code overload does not throw on a file system error; an exception leaving an exit
	// handler would terminate the process.
	std::filesystem::remove_all(exit_vfs_root, ec);
	std::_Exit(refused ? refused : clean);
}

} // namespace

TEST(Entry_exit_process, exit_while_other_threads_make_every_kind_of_request_ends_cleanly)
{
	// In this style the child executes the test binary anew instead of going on from a plain fork,
	// so it does not inherit the state of a process that may have had threads.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Handlers run in reverse order of registration, so the check must be registered before
	// zil_init to run after the backend's own. The directory and the loops are never deleted,
	// because the threads use them until _Exit. A hang ends in SIGALRM, which is not an exit with
	// code 0.
	EXPECT_EXIT(
	        {
		        ::alarm(60); /* a hang fails the test instead of stopping it */
		        /* runs after the backend's handler, which zil_init installs */
		        std::atexit(after_the_backend_exit_handler);
		        Temp_dir *root = new Temp_dir;
		        exit_vfs_root = root->path();
		        Orvane::Host::Settings::set_vfs_root(root->path());
		        zil_init();
		        Test_gpu::set_engine_delay(std::chrono::milliseconds(10));
		        running_loops = new Request_loops;
		        if (!running_loops->wait_until_each_ran(3))
			        std::_Exit(4);
		        std::exit(0);
	        },
	        ::testing::ExitedWithCode(0), "");
}
