/*
 * The quota policy of the backend's GPU sessions: an operation that the
 * session refuses for quota has had no effect, so the connection is
 * upgraded and the operation repeated.
 */
#ifndef ZIL_BACKEND_QUOTA_H
#define ZIL_BACKEND_QUOTA_H

#include <cstddef>

#include "orvane/framework/retry.h"
#include "orvane/gpu_session.h"

namespace Zil
{

/* Upgrade steps of the main session and of a context's session. */
constexpr std::size_t MAIN_RAM_STEP = 0x200000;    /* 2 MiB */
constexpr std::size_t CONTEXT_RAM_STEP = 0x100000; /* 1 MiB */
constexpr std::size_t CAPS_STEP = 2;

/*
 * Runs fn on the connection's session: Out_of_caps upgrades by CAPS_STEP
 * capabilities and repeats without limit; Out_of_ram upgrades by ram_step
 * bytes and repeats while fewer than 'attempts' runs were made (~0U: no
 * limit, 0: raises at once). A refused upgrade raises from the platform.
 */
template <typename FN>
auto with_quota(Gpu::Connection &gpu, std::size_t ram_step, FN const &fn, unsigned attempts = ~0U)
        -> decltype(fn())
{
	return Orvane::retry<Gpu::Session::Out_of_ram>(
	        [&] {
		        return Orvane::retry<Gpu::Session::Out_of_caps>(
		                fn, [&] { gpu.upgrade_caps(CAPS_STEP); });
	        },
	        [&] { gpu.upgrade_ram(ram_step); }, attempts);
}

/* The main session's policy: Zil::Call::_gpu_op, and a context that
 * exports a chunk from the main session. */
template <typename FN>
auto with_main_quota(Gpu::Connection &main, FN const &fn, unsigned attempts = ~0U)
        -> decltype(fn())
{
	return with_quota(main, MAIN_RAM_STEP, fn, attempts);
}

} // namespace Zil

#endif
