/*
 * The device command dispatcher: the i915 commands that the backend
 * serves, by command number (request number - ZIL_COMMAND_BASE).
 */
#include "backend/call.h"

namespace Zil
{

int Call::_device_ioctl(unsigned command, void *arg)
{
	/* before anything else, also for commands that are not served */
	if (!arg)
		return failure(EINVAL);

	switch (command) {
	case ZIL_I915_GETPARAM:
		return _device_getparam(static_cast<zil_i915_getparam *>(arg));
	case ZIL_I915_GEM_BUSY:
		return _device_gem_busy(static_cast<zil_i915_gem_busy *>(arg));
	case ZIL_I915_GEM_CREATE:
		return _device_gem_create(static_cast<zil_i915_gem_create *>(arg));
	case ZIL_I915_GEM_MMAP:
		return _device_gem_mmap(static_cast<zil_i915_gem_mmap *>(arg));
	case ZIL_I915_GEM_SET_DOMAIN:
		return 0;
	case ZIL_I915_GEM_SW_FINISH:
		return _device_gem_sw_finish();
	case ZIL_I915_GEM_SET_TILING:
		return 0;
	case ZIL_I915_GEM_GET_APERTURE:
		return _device_gem_get_aperture(static_cast<zil_i915_gem_get_aperture *>(arg));
	case ZIL_I915_GEM_MMAP_OFFSET:
		return _device_gem_mmap_gtt();
	case ZIL_I915_GEM_MADVISE:
		return _device_gem_madvise(static_cast<zil_i915_gem_madvise *>(arg));
	case ZIL_I915_GEM_EXECBUFFER2:
		return _device_gem_execbuffer2(static_cast<zil_i915_gem_execbuffer2 *>(arg));
	case ZIL_I915_GEM_WAIT:
		return _device_gem_wait(static_cast<zil_i915_gem_wait *>(arg));
	case ZIL_I915_GEM_CONTEXT_CREATE:
		return _device_gem_context_create(static_cast<zil_i915_gem_context_create *>(arg));
	case ZIL_I915_GEM_CONTEXT_DESTROY:
		return _device_gem_context_destroy(
		        static_cast<zil_i915_gem_context_destroy *>(arg));
	case ZIL_I915_GEM_SET_CACHING:
		return 0;
	case ZIL_I915_GEM_CONTEXT_GETPARAM:
		return _device_gem_context_getparam(static_cast<zil_i915_gem_context_param *>(arg));
	case ZIL_I915_GEM_CONTEXT_SETPARAM:
		return _device_gem_context_setparam(static_cast<zil_i915_gem_context_param *>(arg));
	case ZIL_I915_QUERY:
		return _device_query(static_cast<zil_i915_query *>(arg));
	default:
		return failure(EINVAL);
	}
}

} // namespace Zil
