#include "host/capture/capture_config.h"

#include <cstdlib>

#include "orvane/log.h"

namespace Orvane::Host::Capture
{

namespace
{

std::optional<std::uint64_t> parse_count(std::string_view text)
{
	if (text.empty() || text.size() > 19)
		return std::nullopt;
	std::uint64_t value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return std::nullopt;
		value = value * 10 + std::uint64_t(c - '0');
	}
	return value;
}

} // namespace

std::optional<Range> parse_range(std::string_view text)
{
	std::size_t const dash = text.find('-');
	std::optional<std::uint64_t> const first = parse_count(text.substr(0, dash));
	std::optional<std::uint64_t> const last =
	        dash == std::string_view::npos ? first : parse_count(text.substr(dash + 1));
	if (!first || !last || *first < 1 || *last < *first)
		return std::nullopt;
	return Range{*first, *last};
}

Config from_settings()
{
	Config c;
	if (char const *dir = std::getenv("ORVANE_CAPTURE"))
		c.dir = dir;
	if (char const *execs = std::getenv("ORVANE_CAPTURE_EXECS")) {
		if (std::optional<Range> r = parse_range(execs)) {
			c.first = r->first;
			c.last = r->last;
		} else
			Orvane::error("ORVANE_CAPTURE_EXECS='", execs, "' cannot be read");
	}
	if (char const *k = std::getenv("ORVANE_CAPTURE_ON_FAULT")) {
		if (std::optional<std::uint64_t> n = parse_count(k); n && *n >= 1)
			c.on_fault = *n;
		else
			Orvane::error("ORVANE_CAPTURE_ON_FAULT='", k, "' cannot be read");
	}
	return c;
}

} // namespace Orvane::Host::Capture
