/*
 * The exported entry points of the backend, the one backend object of the
 * process and the C start.
 */
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "boundary_errno.h"
#include "call.h"
#include "orvane/framework/constructible.h"
#include "orvane/libc.h"
#include "orvane/platform_status.h"
#include "orvane_host.h"
#include "zil_backend.h"

namespace
{

/*
 * Not constructed until zil_init succeeds. Never destroyed at exit: the
 * exit handler empties the object and marks it gone, and its gate and lock
 * stay for the requests that other threads make after it.
 */
Orvane::Constructible<Zil::Call> &backend = *new Orvane::Constructible<Zil::Call>;

void shut_down_backend()
{
	if (backend.constructed())
		backend->shut_down();
}

/* Whether the prepare handler of the fork in progress holds the backend. */
bool fork_held = false;

void fork_prepare()
{
	fork_held = backend.constructed();
	if (fork_held)
		backend->fork_hold();
}

void fork_parent()
{
	if (fork_held)
		backend->fork_release_parent();
}

void fork_child()
{
	if (fork_held)
		backend->fork_release_child();
}

/* fn(backend object): -1 with EIO before zil_init succeeded; for anything
 * that fn raises -1 with ENOMEM when memory or a quota ran out, else EINVAL */
template <typename FN> int with_backend(FN const &fn)
{
	if (!backend.constructed()) {
		errno = EIO;
		return -1;
	}
	try {
		return fn(*backend);
	} catch (...) {
		errno = Zil::boundary_errno(EINVAL);
		return -1;
	}
}

} // namespace

Zil::Call *Zil::call()
{
	return backend.constructed() ? &*backend : nullptr;
}

void zil_init()
{
	struct stat st;
	if (orvane_libc_stat("/dev/gpu", &st) != 0) {
		Orvane::error("'/dev/gpu' not accessible: ",
		              "try configure '<gpu>' in 'dev' directory of VFS'");
		return;
	}

	backend.destruct();
	backend.construct();

	/*
	 * Emptied at exit ahead of the platform objects that the first
	 * construction brought up (they go in reverse order of their making).
	 * The fork handlers come after the platform's, which the first session
	 * installed: prepare handlers run in reverse order, so a fork takes
	 * the gate and the backend lock before any lock of the platform.
	 */
	static bool const registered =
	        (std::atexit(shut_down_backend), pthread_atfork(fork_prepare, fork_parent, fork_child),
	         true);
	(void)registered;
}

extern "C" {

/* zil_init from C: what it leaves or raises as a negative errno; the
 * platform answers first whether it runs at all */
int orvane_host_start(void)
{
	if (int const status = Orvane::platform_status())
		return status;
	/* zil_init leaves nothing to tell a missing node from a start; it
	 * logs its own line for it, which a C caller should see as well */
	try {
		struct stat st;
		bool const node = orvane_libc_stat("/dev/gpu", &st) == 0;
		zil_init();
		return node ? 0 : -ENODEV;
	} catch (...) {
		/* ENOMEM: the budget cannot pay for the main session */
		return -Zil::boundary_errno(EIO);
	}
}

int orvane_ioctl(int, unsigned long request, void *arg)
{
	/* ioctl turns every exception into a result of its own */
	return with_backend([&](Zil::Call &call) { return call.ioctl(request, arg); });
}

int zil_munmap(void *address, size_t length)
{
	return with_backend([&](Zil::Call &call) { return call.unmap_buffer(address, length); });
}

int zil_lseek(int fd, off_t offset, int whence)
{
	return with_backend(
	        [&](Zil::Call &call) { return call.exported_buffer_size(fd, offset, whence); });
}

void *zil_mmap(void *, size_t, int, int, int, off_t)
{
	Orvane::error("zil_mmap", " called not implemented");
	errno = ENODEV;
	return reinterpret_cast<void *>(-1);
}

} /* extern "C" */
