/*
 * The host log's one listener: the log's test API installs it to capture
 * lines. It is called with every line (its level and its text without the
 * "Error: " or "Warning: " prefix) under the log's lock, before the line is
 * written, and returns whether the line is still written. Null removes it.
 */
#ifndef ORVANE_HOST_LOG_LISTENER_H
#define ORVANE_HOST_LOG_LISTENER_H

#include <string_view>

#include "orvane/log.h"

namespace Orvane::Host
{

using Log_listener = bool (*)(Log::Level level, std::string_view line);

void set_log_listener(Log_listener listener);

} // namespace Orvane::Host

#endif
