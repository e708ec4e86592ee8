/*
 * Device profile of the simulated GPU: the contents of every information
 * block that a new session receives. The default describes a Gen12 part
 * with 96 EUs; the test API can install another one, which sessions opened
 * afterwards report. Any thread.
 */
#ifndef ORVANE_HOST_GPU_PROFILE_H
#define ORVANE_HOST_GPU_PROFILE_H

#include "orvane/gpu_info.h"

namespace Gpu::Profile
{

Info default_profile();

/* The profile for the next session; last_completed is always 0. */
Info current();
void set(Info const &profile);

} // namespace Gpu::Profile

#endif
