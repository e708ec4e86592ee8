/*
 * The device command dispatcher: the i915 commands that the backend
 * serves, by command number (request number - ZIL_COMMAND_BASE).
 */
#include "request_table.h"

namespace Zil
{

int Call::_device_ioctl(unsigned command, void *arg)
{
	static constexpr Request requests[] = {
	        /* accepted, nothing to do on this device */
	        {ZIL_I915_GEM_SET_DOMAIN, accepted},
	        {ZIL_I915_GEM_SET_TILING, accepted},
	        {ZIL_I915_GEM_SET_CACHING, accepted},
	        /* served by their handlers */
	        {ZIL_I915_GETPARAM, handler<&Call::_device_getparam>},
	        {ZIL_I915_GEM_BUSY, handler<&Call::_device_gem_busy>},
	        {ZIL_I915_GEM_CREATE, handler<&Call::_device_gem_create>},
	        {ZIL_I915_GEM_MMAP, handler<&Call::_device_gem_mmap>},
	        {ZIL_I915_GEM_SW_FINISH, handler<&Call::_device_gem_sw_finish>},
	        {ZIL_I915_GEM_GET_APERTURE, handler<&Call::_device_gem_get_aperture>},
	        {ZIL_I915_GEM_MMAP_OFFSET, handler<&Call::_device_gem_mmap_gtt>},
	        {ZIL_I915_GEM_MADVISE, handler<&Call::_device_gem_madvise>},
	        {ZIL_I915_GEM_EXECBUFFER2, handler<&Call::_device_gem_execbuffer2>},
	        {ZIL_I915_GEM_WAIT, handler<&Call::_device_gem_wait>},
	        {ZIL_I915_GEM_CONTEXT_CREATE, handler<&Call::_device_gem_context_create>},
	        {ZIL_I915_GEM_CONTEXT_DESTROY, handler<&Call::_device_gem_context_destroy>},
	        {ZIL_I915_GEM_CONTEXT_GETPARAM, handler<&Call::_device_gem_context_getparam>},
	        {ZIL_I915_GEM_CONTEXT_SETPARAM, handler<&Call::_device_gem_context_setparam>},
	        {ZIL_I915_QUERY, handler<&Call::_device_query>},
	};

	/* before anything else, also for commands that are not served */
	if (!arg)
		return failure(EINVAL);

	Request const *const request = find_request(requests, command);
	if (!request)
		return failure(EINVAL);
	return request->serve(*this, arg, nullptr);
}

} // namespace Zil
