/*
 * Gathers the capture settings into one Config by position, so the order here must match Config's.
 */
#include "host/capture/capture_config.h"

#include "host/base/settings.h"

namespace Orvane::Host::Capture
{

Config from_settings()
{
	Settings::Range const execs = Settings::capture_execs();
	return {Settings::capture_dir(), execs.first, execs.last, Settings::capture_on_fault()};
}

} // namespace Orvane::Host::Capture
