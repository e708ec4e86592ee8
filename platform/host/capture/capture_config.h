/*
 * The capture's settings: ORVANE_CAPTURE=DIR, ORVANE_CAPTURE_EXECS=FIRST-LAST
 * (or N) and ORVANE_CAPTURE_ON_FAULT=K, and the reading of an execution
 * range.
 */
#ifndef ORVANE_HOST_CAPTURE_CONFIG_H
#define ORVANE_HOST_CAPTURE_CONFIG_H

#include <optional>
#include <string_view>

#include "host/capture/capture.h"

namespace Orvane::Host::Capture
{

struct Range {
	std::uint64_t first, last;
};

/* "FIRST-LAST" with 1 <= FIRST <= LAST, or "N" for N-N. */
std::optional<Range> parse_range(std::string_view text);

Config from_settings();

} // namespace Orvane::Host::Capture

#endif
