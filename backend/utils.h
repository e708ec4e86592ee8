/*
 * Small helpers of the backend.
 */
#ifndef ZIL_BACKEND_UTILS_H
#define ZIL_BACKEND_UTILS_H

#include "orvane/gpu_session.h"

namespace Utils
{

/* GPU sessions see 48-bit addresses: a canonical address with bits 48 to 63
 * set reaches them as the plain 48-bit address. */
constexpr Gpu::Virtual_address limit_to_48bit(Gpu::Virtual_address address)
{
	return address & 0xFFFFFFFFFFFFull;
}

static_assert(limit_to_48bit(0xFFFF800000001000ull) == 0x800000001000ull);
static_assert(limit_to_48bit(0x7FFFFFFFF000ull) == 0x7FFFFFFFF000ull);

} // namespace Utils

#endif
