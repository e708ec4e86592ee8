/*
 * CONTEXT_GETPARAM and CONTEXT_SETPARAM: a fixed table, the same for every
 * context; neither command looks at a context.
 */
#include "call.h"
#include "orvane/log.h"

namespace Zil
{

namespace
{

/* 2^48 - 4096: the whole 48-bit address space but its last page */
constexpr std::uint64_t gtt_size = 0xFFFFFFFFF000ull;

} // namespace

int Call::_device_gem_context_getparam(zil_i915_gem_context_param *arg)
{
	switch (arg->param) {
	case ZIL_I915_CONTEXT_PARAM_GTT_SIZE:
		arg->value = gtt_size;
		return 0;
	case ZIL_I915_CONTEXT_PARAM_SSEU:
	case ZIL_I915_CONTEXT_PARAM_VM:
		return 0;
	default:
		Orvane::error("_device_gem_context_get_param", " ctx=", arg->ctx_id,
		              " param=", arg->param, " size=", arg->size,
		              " value=", Orvane::Hex(arg->value));
		return failure(EINVAL);
	}
}

int Call::_device_gem_context_setparam(zil_i915_gem_context_param *arg)
{
	switch (arg->param) {
	case ZIL_I915_CONTEXT_PARAM_PRIORITY:
	case ZIL_I915_CONTEXT_PARAM_RECOVERABLE:
	case ZIL_I915_CONTEXT_PARAM_VM:
		return 0;
	default:
		Orvane::error("_device_gem_context_set_param", " unknown param=", arg->param);
		return failure(EINVAL);
	}
}

} // namespace Zil
