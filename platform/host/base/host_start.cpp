/*
 * orvane_host_start: the C start of the library on the host platform. It
 * turns what zil_init leaves or raises into a negative errno.
 */
#include <sys/stat.h>

#include <cerrno>
#include <new>

#include "orvane_host.h"
#include "orvane/exception.h"
#include "orvane/gpu_session.h"
#include "orvane/libc.h"
#include "zil_backend.h"

int orvane_host_start(void)
{
	/* zil_init leaves nothing to tell a missing node from a start; it
	 * logs its own line for it, which a C caller should see as well */
	try {
		struct stat st;
		bool const node = orvane_libc_stat("/dev/gpu", &st) == 0;
		zil_init();
		return node ? 0 : -ENODEV;
	} catch (Orvane::Out_of_ram const &) {
		return -ENOMEM;
	} catch (Orvane::Out_of_caps const &) {
		return -ENOMEM;
	} catch (Gpu::Session::Out_of_ram const &) {
		return -ENOMEM;
	} catch (Gpu::Session::Out_of_caps const &) {
		return -ENOMEM;
	} catch (std::bad_alloc const &) {
		return -ENOMEM;
	} catch (...) {
		return -EIO;
	}
}
