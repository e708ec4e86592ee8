/*
 * The capture's configuration as the settings give it: ORVANE_CAPTURE=DIR,
 * ORVANE_CAPTURE_EXECS=FIRST-LAST (or N) and ORVANE_CAPTURE_ON_FAULT=K.
 */
#ifndef ORVANE_HOST_CAPTURE_CONFIG_H
#define ORVANE_HOST_CAPTURE_CONFIG_H

#include "host/capture/capture.h"

namespace Orvane::Host::Capture
{

Config from_settings();

} // namespace Orvane::Host::Capture

#endif
