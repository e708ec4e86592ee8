/*
 * Turns setting texts into values and words the refusals. The parse functions build on decimal(),
 * which takes bare digits and checks overflow; size and range texts are first split into parts it
 * can read. The Reader methods share one path: _text() fetches the variable, a parser judges it,
 * and a refused text goes through _refuse() to the caller's problem list while the fallback is
 * returned. Fallbacks are returned as given, not checked against the bounds.
 */
#include "host/base/settings_read.h"

#include <cctype>
#include <cstdlib>

namespace Orvane::Host::Settings
{

char const *const accepts_size = "a size in bytes, or a number with the unit K, M or G "
                                 "(powers of 1024), such as 4096, 64K or 8G";
char const *const accepts_on_off = "1/0, yes/no, on/off or true/false";
char const *const accepts_range = "FIRST-LAST with 1 <= FIRST <= LAST, or one number, "
                                  "such as 3-5 or 7";

namespace
{

/* digits only, without sign or space, that fit in 64 bits */
std::optional<std::uint64_t> decimal(std::string_view text)
{
	// UINT64_MAX has 20 digits, so a longer text is refused, even one that is only padded with
	// zeros.
	if (text.empty() || text.size() > 20)
		return std::nullopt;
	std::uint64_t value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return std::nullopt;
		unsigned const digit = unsigned(c - '0');
		// Tests before multiplying, so the value never wraps: after 1844674407370955161 a digit 5
		// still fits and gives UINT64_MAX, a 6 is refused.
		if (value > (UINT64_MAX - digit) / 10)
			return std::nullopt;
		value = value * 10 + digit;
	}
	return value;
}

// Only 'a' is lowered, so 'b' must be given in lower case or it never matches.
bool same_letters(std::string_view a, char const *b)
{
	std::string_view const w(b);
	if (a.size() != w.size())
		return false;
	for (std::size_t i = 0; i < a.size(); i++)
		if (std::tolower(static_cast<unsigned char>(a[i])) != w[i])
			return false;
	return true;
}

/* "4096", "64K", "16M", "8G": in the largest unit that divides it */
std::string size_text(std::uint64_t bytes)
{
	static char const units[] = {'G', 'M', 'K'};
	for (int i = 0; i < 3; i++) {
		std::uint64_t const unit = 1ULL << (10 * (3 - i));
		// Zero is divisible by each unit, so it is excluded here and shown as "0". 65536 fails G
		// and M and gives "64K"; 1536 fits no unit and stays "1536".
		if (bytes && bytes % unit == 0)
			return std::to_string(bytes / unit) + units[i];
	}
	return std::to_string(bytes);
}

// Gives the tail of an error line: empty when nothing is bounded, only the lower bound when the
// upper is UINT64_MAX, otherwise both.
std::string bounds_text(std::uint64_t min, std::uint64_t max, std::string (*show)(std::uint64_t))
{
	if (min == 0 && max == UINT64_MAX)
		return {};
	if (max == UINT64_MAX)
		return ", at least " + show(min);
	return ", from " + show(min) + " to " + show(max);
}

std::string number_text(std::uint64_t n)
{
	return std::to_string(n);
}

} // namespace

std::optional<std::uint64_t> parse_size(std::string_view text)
{
	unsigned shift = 0;
	if (!text.empty()) {
		switch (text.back()) {
		case 'K': shift = 10; break;
		case 'M': shift = 20; break;
		case 'G': shift = 30; break;
		default: break;
		}
	}
	// "64K" becomes 64 shifted by 10, 65536. A lone "K" leaves an empty text, which decimal()
	// refuses.
	std::optional<std::uint64_t> const n = decimal(shift ? text.substr(0, text.size() - 1) : text);
	// Refuses a number whose top bits the shift would lose: 17179869183G is the largest that
	// passes with G.
	if (!n || (shift && *n > (UINT64_MAX >> shift)))
		return std::nullopt;
	return *n << shift;
}

std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t min,
                                          std::uint64_t max)
{
	std::optional<std::uint64_t> const n = decimal(text);
	if (!n || *n < min || *n > max)
		return std::nullopt;
	return n;
}

std::optional<Range> parse_range(std::string_view text)
{
	// Splits at the first dash. Without one, substr() takes the whole text and "7" gives 7-7;
	// "3-5-7" is refused because "5-7" is not a decimal.
	std::size_t const dash = text.find('-');
	std::optional<std::uint64_t> const first = decimal(text.substr(0, dash));
	std::optional<std::uint64_t> const last =
	        dash == std::string_view::npos ? first : decimal(text.substr(dash + 1));
	if (!first || !last || *first < 1 || *last < *first)
		return std::nullopt;
	return Range{*first, *last};
}

std::optional<bool> parse_on_off(std::string_view text)
{
	for (char const *word : {"1", "yes", "on", "true"})
		if (same_letters(text, word))
			return true;
	for (char const *word : {"0", "no", "off", "false"})
		if (same_letters(text, word))
			return false;
	return std::nullopt;
}

std::optional<std::size_t> parse_choice(std::string_view text,
                                        std::initializer_list<char const *> words)
{
	std::size_t i = 0;
	for (char const *word : words) {
		if (text == word)
			return i;
		i++;
	}
	return std::nullopt;
}

std::string Problem::line() const
{
	return name + "='" + value + "' cannot be read: it takes " + accepts;
}

std::optional<std::string> Reader::_text(char const *name) const
{
	// A variable set to an empty text is not unset: it goes on to the parser or check.
	char const *value = std::getenv(name);
	if (!value)
		return std::nullopt;
	return std::string(value);
}

void Reader::_refuse(char const *name, std::string const &text, std::string accepts)
{
	_problems.push_back({name, text, std::move(accepts)});
}

std::uint64_t Reader::size(char const *name, std::uint64_t fallback, std::uint64_t min,
                           std::uint64_t max)
{
	std::optional<std::string> const text = _text(name);
	if (!text)
		return fallback;
	// parse_size() knows no bounds, so they are applied here.
	std::optional<std::uint64_t> const n = parse_size(*text);
	if (n && *n >= min && *n <= max)
		return *n;
	_refuse(name, *text, accepts_size + bounds_text(min, max, size_text));
	return fallback;
}

std::uint64_t Reader::number(char const *name, std::uint64_t fallback, std::uint64_t min,
                             std::uint64_t max, char const *unit)
{
	std::optional<std::string> const text = _text(name);
	if (!text)
		return fallback;
	if (std::optional<std::uint64_t> const n = parse_number(*text, min, max))
		return *n;
	// With the unit "milliseconds" and bounds 1 to 10 this reads "a decimal number of milliseconds
	// without unit, from 1 to 10". 'unit' may be empty but not null.
	std::string accepts = std::string("a decimal number") + (*unit ? " of " : "") + unit +
	                      " without unit" + bounds_text(min, max, number_text);
	_refuse(name, *text, std::move(accepts));
	return fallback;
}

bool Reader::on_off(char const *name, bool fallback)
{
	std::optional<std::string> const text = _text(name);
	if (!text)
		return fallback;
	if (std::optional<bool> const b = parse_on_off(*text))
		return *b;
	_refuse(name, *text, accepts_on_off);
	return fallback;
}

std::size_t Reader::choice(char const *name, std::size_t fallback,
                           std::initializer_list<char const *> words)
{
	std::optional<std::string> const text = _text(name);
	if (!text)
		return fallback;
	if (std::optional<std::size_t> const i = parse_choice(*text, words))
		return *i;
	std::string accepts = "one of";
	std::size_t i = 0;
	// The counter puts a space before the first word and a comma before later ones: "one of fault,
	// skip".
	for (char const *word : words)
		accepts += std::string(i++ ? ", " : " ") + word;
	_refuse(name, *text, std::move(accepts));
	return fallback;
}

std::string Reader::text(char const *name, std::string const &fallback,
                         bool (*check)(std::string const &), char const *accepts)
{
	std::optional<std::string> const text = _text(name);
	if (!text)
		return fallback;
	if (check ? check(*text) : !text->empty())
		return *text;
	_refuse(name, *text, accepts);
	return fallback;
}

} // namespace Orvane::Host::Settings
