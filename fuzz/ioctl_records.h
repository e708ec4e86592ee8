/*
 * What the request fuzzer knows of the backend's requests: the record that
 * the backend reads for each request number it serves, and the request
 * codes a client of the C API would use.
 */
#ifndef ZIL_FUZZ_IOCTL_RECORDS_H
#define ZIL_FUZZ_IOCTL_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "zil_i915.h"
#include "zil_ioctl.h"

namespace Fuzz
{

constexpr unsigned number_of(unsigned long code)
{
	return unsigned(code & 0xffu);
}

/* Bits 28-16 of a request code: the size of its record. */
constexpr std::size_t size_of(unsigned long code)
{
	return (code >> 16) & 0x1fffu;
}

/* The request codes that the backend serves. */
inline constexpr unsigned long served_codes[] = {
        ZIL_IOCTL_VERSION,
        ZIL_IOCTL_GEM_CLOSE,
        ZIL_IOCTL_GEM_FLINK,
        ZIL_IOCTL_GEM_OPEN,
        ZIL_IOCTL_GET_CAP,
        ZIL_IOCTL_PRIME_HANDLE_TO_FD,
        ZIL_IOCTL_PRIME_FD_TO_HANDLE,
        ZIL_IOCTL_SYNCOBJ_CREATE,
        ZIL_IOCTL_SYNCOBJ_DESTROY,
        ZIL_IOCTL_SYNCOBJ_WAIT,
        ZIL_IOCTL_I915_GETPARAM,
        ZIL_IOCTL_I915_GEM_BUSY,
        ZIL_IOCTL_I915_GEM_CREATE,
        ZIL_IOCTL_I915_GEM_MMAP,
        ZIL_IOCTL_I915_GEM_SET_DOMAIN,
        ZIL_IOCTL_I915_GEM_SW_FINISH,
        ZIL_IOCTL_I915_GEM_SET_TILING,
        ZIL_IOCTL_I915_GEM_GET_APERTURE,
        ZIL_IOCTL_I915_GEM_MMAP_OFFSET,
        ZIL_IOCTL_I915_GEM_MADVISE,
        ZIL_IOCTL_I915_GEM_EXECBUFFER2,
        ZIL_IOCTL_I915_GEM_WAIT,
        ZIL_IOCTL_I915_GEM_CONTEXT_CREATE,
        ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY,
        ZIL_IOCTL_I915_GEM_SET_CACHING,
        ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM,
        ZIL_IOCTL_I915_GEM_CONTEXT_SETPARAM,
        ZIL_IOCTL_I915_QUERY,
};
inline constexpr std::size_t served_count = sizeof(served_codes) / sizeof(served_codes[0]);

/* The size of the record that the backend reads for a request number
 * (the backend goes by the number alone), 0 for numbers it refuses
 * without looking at the record. */
constexpr std::size_t record_size(unsigned number)
{
	for (unsigned long code : served_codes)
		if (number_of(code) == number)
			return size_of(code);
	return 0;
}

} // namespace Fuzz

#endif
