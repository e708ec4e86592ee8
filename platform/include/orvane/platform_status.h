/*
 * Whether the platform runs: asked by the library's C start
 * (orvane_host_start) before it builds the backend. 0 once the platform's
 * own start succeeded; else the negative errno of why it did not (-EINVAL:
 * a setting could not be read), which the platform has logged already.
 * Any thread, any time; raises nothing.
 */
#ifndef ORVANE_PLATFORM_STATUS_H
#define ORVANE_PLATFORM_STATUS_H

namespace Orvane
{

int platform_status() noexcept;

} // namespace Orvane

#endif
