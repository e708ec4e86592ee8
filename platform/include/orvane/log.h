/*
 * Orvane::Log: the platform log. Orvane::error(...) and Orvane::warning(...)
 * write one line at that level, made of their arguments printed back to back:
 * texts as they are, integers in decimal, Orvane::Hex and pointers in
 * hexadecimal with the 0x prefix, bools as "true"/"false". Any thread may
 * log; lines never interleave.
 */
#ifndef ORVANE_PLATFORM_LOG_H
#define ORVANE_PLATFORM_LOG_H

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace Orvane
{

/* An unsigned number printed in hexadecimal with the 0x prefix. */
struct Hex {
	unsigned long long value;

	template <typename T> explicit Hex(T v) : value(static_cast<unsigned long long>(v)) {}
};

class Log
{
public:
	enum class Level { ERROR, WARNING };

	/* Writes one complete line (without line end) at the given level. */
	static void write(Level level, std::string_view line);

	static void append(std::string &out, std::string_view text) { out.append(text); }
	static void append(std::string &out, char const *text)
	{
		out.append(text ? text : "<null>");
	}
	static void append(std::string &out, std::string const &text) { out.append(text); }
	static void append(std::string &out, bool value) { out.append(value ? "true" : "false"); }
	static void append(std::string &out, char c) { out.push_back(c); }
	static void append(std::string &out, Hex hex);
	static void append(std::string &out, void const *ptr)
	{
		append(out, Hex(reinterpret_cast<std::uintptr_t>(ptr)));
	}
	static void append_signed(std::string &out, long long value);
	static void append_unsigned(std::string &out, unsigned long long value);

	template <typename T>
	static std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
	                        !std::is_same_v<T, char>>
	append(std::string &out, T value)
	{
		if constexpr (std::is_signed_v<T>)
			append_signed(out, value);
		else
			append_unsigned(out, value);
	}

	template <typename T>
	static std::enable_if_t<std::is_enum_v<T>> append(std::string &out, T value)
	{
		append(out, static_cast<std::underlying_type_t<T>>(value));
	}

	template <typename... ARGS> static void line(Level level, ARGS const &...args)
	{
		std::string text;
		(append(text, args), ...);
		write(level, text);
	}
};

template <typename... ARGS> void error(ARGS const &...args)
{
	Log::line(Log::Level::ERROR, args...);
}

template <typename... ARGS> void warning(ARGS const &...args)
{
	Log::line(Log::Level::WARNING, args...);
}

} // namespace Orvane

#endif
