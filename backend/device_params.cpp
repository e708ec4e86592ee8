/*
 * GETPARAM and GET_APERTURE: what the device is, answered from fixed
 * values and from the main session's information block. Neither calls the
 * GPU session.
 */
#include <optional>

#include "call.h"
#include "orvane/log.h"

namespace Zil
{

namespace
{

/* The answer to a parameter, or none when the table has no row for it. */
std::optional<std::int32_t> answer(Gpu::Info const &info, std::int32_t param)
{
	switch (param) {
	case ZIL_I915_PARAM_CHIPSET_ID:
		return info.chip_id;
	case ZIL_I915_PARAM_HAS_EXECBUF2:
		return 1;
	case ZIL_I915_PARAM_HAS_BSD:
		return 0;
	case ZIL_I915_PARAM_HAS_BLT:
		return 0;
	case ZIL_I915_PARAM_HAS_RELAXED_FENCING:
		return 1;
	case ZIL_I915_PARAM_HAS_RELAXED_DELTA:
		return 1;
	case ZIL_I915_PARAM_HAS_LLC:
		return 1;
	case ZIL_I915_PARAM_HAS_WAIT_TIMEOUT:
		return 0;
	case ZIL_I915_PARAM_HAS_VEBOX:
		return 0;
	case ZIL_I915_PARAM_REVISION:
		return info.revision;
	case ZIL_I915_PARAM_SUBSLICE_TOTAL:
		return std::int32_t(info.subslice_total);
	case ZIL_I915_PARAM_EU_TOTAL:
		return std::int32_t(info.eu_total);
	case ZIL_I915_PARAM_HAS_RESOURCE_STREAMER:
		return 0;
	case ZIL_I915_PARAM_MMAP_GTT_VERSION:
		return 0;
	case ZIL_I915_PARAM_SLICE_MASK:
		return std::int32_t(info.slice_mask);
	case ZIL_I915_PARAM_SUBSLICE_MASK:
		return std::int32_t(info.subslice_mask);
	case ZIL_I915_PARAM_HAS_CONTEXT_ISOLATION:
		return 1;
	case ZIL_I915_PARAM_CS_TIMESTAMP_FREQUENCY:
		return std::int32_t(info.clock_frequency);
	case ZIL_I915_PARAM_PERF_REVISION:
		return 0;
	case ZIL_I915_PARAM_HAS_USERPTR_PROBE:
		return 0;
	case ZIL_I915_PARAM_PXP_STATUS:
		return 0;
	// No row is kept apart from a row that answers 0: an empty optional makes the request fail,
	// while 0 is an ordinary answer that reaches the client.
	default:
		return std::nullopt;
	}
}

} // namespace

int Call::_device_getparam(zil_i915_getparam *arg)
{
	// Copied before the result is stored, so the checks after the store still see the requested
	// parameter even if the client's pointer leads back into arg.
	std::int32_t const param = arg->param;
	std::optional<std::int32_t> const value = answer(*_gpu_info, param);
	if (!value) {
		Orvane::error("Unhandled device param:", Orvane::Hex(std::uint32_t(param)));
		return failure(EINVAL);
	}

	// The value field carries the address of the client's 32-bit integer, not the result itself.
	// The table is asked first, so an unknown parameter with a null address gives EINVAL, not
	// EFAULT.
	auto *const out = reinterpret_cast<std::int32_t *>(static_cast<std::uintptr_t>(arg->value));
	if (!out)
		return failure(EFAULT);
	*out = *value;

	// These two checks come after the store: a clock frequency of 0 fails with EINVAL and the PXP
	// status with ENODEV, yet in both cases the client's integer already holds 0.
	if (param == ZIL_I915_PARAM_CS_TIMESTAMP_FREQUENCY && *value == 0)
		return failure(EINVAL);
	if (param == ZIL_I915_PARAM_PXP_STATUS)
		return failure(ENODEV);
	return 0;
}

int Call::_device_gem_get_aperture(zil_i915_gem_get_aperture *arg)
{
	std::uint64_t const aperture = _gpu_info->aperture_size;
	// The total comes from the information block, the available size from a member of its own;
	// neither is worked out from the other here.
	arg->aper_size = aperture;
	arg->aper_available_size = _available_gtt_size;
	Orvane::warning("_device_gem_get_aperture_size", ": available_gtt_size (", aperture / 1024,
	                " KB) is not properly accounted");
	return 0;
}

} // namespace Zil
