/*
 * Reading settings from their texts, strictly. Each parser answers the
 * value, or nothing when the text is not one it accepts (empty, signs,
 * spaces, other units, numbers out of range: never a guess).
 *
 *   size     bytes as a decimal number, or with one unit K, M or G
 *            (powers of 1024): "4096", "64K", "16M", "8G"
 *   number   a decimal number without unit, within given bounds
 *   on_off   1/0, yes/no, on/off, true/false (any letter case)
 *   choice   one of given words, exactly
 *   range    FIRST-LAST of decimal numbers with 1 <= FIRST <= LAST, or one
 *            number N for N-N
 *
 * Settings::Reader reads the variables of the environment with them and
 * collects, for each value it cannot read, what the error line says.
 */
#ifndef ORVANE_HOST_SETTINGS_READ_H
#define ORVANE_HOST_SETTINGS_READ_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Host::Settings
{

std::optional<std::uint64_t> parse_size(std::string_view text);
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t min,
                                          std::uint64_t max);
std::optional<bool> parse_on_off(std::string_view text);
/* the index of the word the text is */
std::optional<std::size_t> parse_choice(std::string_view text,
                                        std::initializer_list<char const *> words);

struct Range {
	std::uint64_t first, last;
};
std::optional<Range> parse_range(std::string_view text);

/* What the parsers accept, as the error lines say it. */
extern char const *const accepts_size;
extern char const *const accepts_on_off;
extern char const *const accepts_range;

/* A value that cannot be read: the variable, its text, what it accepts. */
struct Problem {
	std::string name;
	std::string value;
	std::string accepts;

	/* NAME='text' cannot be read: it takes ... */
	std::string line() const;
};

/*
 * Reads variables of the environment: an unset variable gives the
 * default; a value that cannot be read gives the default too and a
 * problem. Each reader names its variable, its default and, where the
 * value has them, its bounds.
 */
class Reader
{
	std::vector<Problem> &_problems;

	std::optional<std::string> _text(char const *name) const;
	void _refuse(char const *name, std::string const &text, std::string accepts);

public:
	explicit Reader(std::vector<Problem> &problems) : _problems(problems) {}

	std::uint64_t size(char const *name, std::uint64_t fallback, std::uint64_t min = 0,
	                   std::uint64_t max = UINT64_MAX);
	std::uint64_t number(char const *name, std::uint64_t fallback, std::uint64_t min,
	                     std::uint64_t max, char const *unit = "");
	bool on_off(char const *name, bool fallback);
	std::size_t choice(char const *name, std::size_t fallback,
	                   std::initializer_list<char const *> words);

	/* Any text but an empty one; or, with 'check', the texts it accepts
	 * (true), the empty one included if it says so. */
	std::string text(char const *name, std::string const &fallback,
	                 bool (*check)(std::string const &) = nullptr,
	                 char const *accepts = "a text that is not empty");
};

} // namespace Orvane::Host::Settings

#endif
