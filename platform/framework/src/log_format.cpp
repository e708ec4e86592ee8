/*
 * Formatting pieces of log lines. Writing a line is up to the platform.
 */
#include "orvane/log.h"

#include <cstdio>

namespace Orvane
{

void Log::append(std::string &out, Hex hex)
{
	char buf[2 + 16 + 1];
	std::snprintf(buf, sizeof(buf), "0x%llx", hex.value);
	out.append(buf);
}

void Log::append_signed(std::string &out, long long value)
{
	char buf[24];
	std::snprintf(buf, sizeof(buf), "%lld", value);
	out.append(buf);
}

void Log::append_unsigned(std::string &out, unsigned long long value)
{
	char buf[24];
	std::snprintf(buf, sizeof(buf), "%llu", value);
	out.append(buf);
}

} // namespace Orvane
