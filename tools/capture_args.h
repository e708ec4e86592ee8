/*
 * What zil-decode and zil-replay share: reading numbers and ranges of
 * their options, and loading a capture with the message that names the
 * file, the offset and what was wrong.
 */
#ifndef ZIL_TOOLS_CAPTURE_ARGS_H
#define ZIL_TOOLS_CAPTURE_ARGS_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/settings_read.h"
#include "host/capture/reader/capture_reader.h"

namespace Capture_args
{

namespace Capture = Orvane::Host::Capture;

/* A number in decimal or, with 0x, in hexadecimal; nothing for anything
 * else (signs, spaces, suffixes, more than 64 bits). */
inline std::optional<std::uint64_t> number(std::string_view text)
{
	unsigned base = 10;
	if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
		base = 16;
		text.remove_prefix(2);
	}
	if (text.empty())
		return std::nullopt;
	std::uint64_t value = 0;
	for (char c : text) {
		unsigned digit;
		if (c >= '0' && c <= '9')
			digit = unsigned(c - '0');
		else if (base == 16 && c >= 'a' && c <= 'f')
			digit = unsigned(c - 'a' + 10);
		else if (base == 16 && c >= 'A' && c <= 'F')
			digit = unsigned(c - 'A' + 10);
		else
			return std::nullopt;
		if (value > (UINT64_MAX - digit) / base)
			return std::nullopt;
		value = value * base + digit;
	}
	return value;
}

/* Loads the capture, or says why it cannot on stderr. */
inline std::optional<Capture::Capture_file> load(char const *program, std::string const &path)
{
	try {
		return Capture::Capture_file::load(path);
	} catch (Capture::Read_error const &e) {
		std::fprintf(stderr, "%s: %s: offset %llu: %s\n", program, path.c_str(),
		             (unsigned long long)e.offset, e.what());
	} catch (std::bad_alloc const &) {
		std::fprintf(stderr, "%s: %s: out of memory\n", program, path.c_str());
	}
	return std::nullopt;
}

using Capture::hex;

} // namespace Capture_args

#endif
