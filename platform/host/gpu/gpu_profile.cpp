/*
 * The device profile of the simulated GPU.
 */
#include "host/gpu/gpu_profile.h"

#include <cstring>
#include <mutex>

namespace Gpu::Profile
{

namespace
{

// Keeps one process-wide device description behind a mutex. It starts as the built-in default;
// set() replaces it and current() returns a copy, so a caller's Info does not change when a later
// set() runs.
struct State {
	std::mutex mutex;
	Info profile = default_profile();
};

State &state()
{
	static State *s = new State; /* lives past static destruction */
	return *s;
}

} // namespace

Info default_profile()
{
	Info info;
	std::memset(&info, 0, sizeof(info));
	info.chip_id = 0x9A49;
	info.revision = 1;
	info.aperture_size = 4ULL << 30;
	info.clock_frequency = 19200000;
	info.slice_mask = 0x1;
	info.subslice_mask = 0x3F;
	info.eu_total = 96;
	info.subslice_total = 6;
	info.max_slices = 1;
	info.max_subslices = 6;
	info.max_eus_per_subslice = 16;
	info.ss_stride = 1;
	info.eu_stride = 2;
	info.topo_slice_mask = 0x01;
	info.topo_subslice_mask[0] = 0x3F;
	// 12 bytes of 8 EUs each give 96: 6 subslices times an eu_stride of 2 bytes, 16 EUs per
	// subslice.
	std::memset(info.topo_eu_mask, 0xFF, 12);
	info.topo_valid = 1;
	return info;
}

Info current()
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return s.profile;
}

void set(Info const &profile)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.profile = profile;
	s.profile.last_completed = 0;
}

} // namespace Gpu::Profile
