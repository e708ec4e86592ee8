/* Reading the reference's tables. */
#include "reference_tables.h"

#include <cerrno>
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace Zil::Test::Reference
{

namespace
{

// The macro is joined to the path as a string literal, so the pages come from the source tree
// whatever directory the test runs in.
std::string const folder = ZIL_SOURCE_DIR "/docs/reference";

std::string trim(std::string const &text)
{
	// Blank text has to return early, since substr from npos would throw. For "  a b " first is 2
	// and the last non-blank is 4, so three characters, "a b", are kept.
	auto const first = text.find_first_not_of(" \t");
	if (first == std::string::npos)
		return {};
	return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/* The cells of a table row; "\|" is a bar inside a cell. */
std::vector<std::string> cells(std::string const &row)
{
	std::vector<std::string> out;
	std::string cell;
	// Callers pass lines that begin with a bar, so the scan starts after it. A cell is stored when
	// its closing bar is reached: "| a | b |" gives "a" and "b", and text after the last bar is
	// dropped.
	for (std::size_t i = 1; i < row.size(); i++) {
		// Tested before the plain bar, and steps over both characters, so that an escaped bar
		// doesn't end the cell.
		if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
			cell += '|';
			i++;
		} else if (row[i] == '|') {
			out.push_back(trim(cell));
			cell.clear();
		} else {
			cell += row[i];
		}
	}
	return out;
}

} // namespace

std::vector<std::string> code_spans(std::string const &cell)
{
	std::vector<std::string> out;
	std::size_t at = 0;
	while ((at = cell.find('`', at)) != std::string::npos) {
		std::size_t const end = cell.find('`', at + 1);
		// A backtick without a partner ends the scan; the spans found before it are kept.
		if (end == std::string::npos)
			break;
		out.push_back(cell.substr(at + 1, end - at - 1));
		at = end + 1;
	}
	return out;
}

namespace
{

int error_cell(std::string const &cell)
{
	std::vector<std::string> const spans = code_spans(cell);
	// Without backticks only a bare 0 is accepted. Other text gives -1, which the tests can tell
	// from both success and a real errno.
	if (spans.empty())
		return cell == "0" ? 0 : -1;
	return spans.front() == "0" ? 0 : errno_of(spans.front());
}

std::vector<std::string> lines_cell(std::string const &cell)
{
	return cell == "none" ? std::vector<std::string>{} : code_spans(cell);
}

/* Calls row(page, heading subject, header cells, row cells) for every body
 * row of every table. */
template <typename FN> void each_row(FN const &row)
{
	// The subject lasts from one heading to the next, so several tables may share it, and a
	// heading without backticks clears it. The first bar line after any other line is taken as a
	// header, so two tables need a line between them.
	for (std::string const &page : pages()) {
		std::istringstream text(read_file(folder + "/" + page));
		std::string line, subject;
		std::vector<std::string> header;
		bool in_table = false;
		while (std::getline(text, line)) {
			if (line.rfind("#", 0) == 0) {
				std::vector<std::string> const spans = code_spans(line);
				subject = spans.empty() ? std::string() : spans.front();
				in_table = false;
				continue;
			}
			if (line.rfind("|", 0) != 0) {
				in_table = false;
				continue;
			}
			if (!in_table) {
				header = cells(line);
				// Lower-cased here, so callers must give the column names they want in lower case.
				for (std::string &h : header)
					std::transform(h.begin(), h.end(), h.begin(), ::tolower);
				in_table = true;
				continue;
			}
			if (line.rfind("|---", 0) == 0 || line.rfind("| ---", 0) == 0)
				continue;
			row(page, subject, header, cells(line));
		}
	}
}

} // namespace

std::vector<std::string> pages()
{
	std::vector<std::string> out;
	// A folder that can't be opened gives an empty list, not an error.
	if (DIR *dir = opendir(folder.c_str())) {
		while (dirent *entry = readdir(dir)) {
			std::string const name = entry->d_name;
			// The size test keeps the subtraction from wrapping below zero for short names.
			if (name.size() > 3 && name.substr(name.size() - 3) == ".md")
				out.push_back(name);
		}
		closedir(dir);
	}
	// readdir promises no order; sorting keeps the order of rows and messages the same between
	// runs.
	std::sort(out.begin(), out.end());
	return out;
}

std::string read_file(std::string const &path)
{
	// A file that can't be opened reads as an empty string.
	std::ifstream in(path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

std::vector<Failure> failures()
{
	std::vector<Failure> out;
	std::vector<std::string> const wanted = {"when", "errno", "log line"};
	each_row([&](std::string const &page, std::string const &subject,
	             std::vector<std::string> const &header, std::vector<std::string> const &row) {
		// Tables with other columns, and rows with a different number of cells, are passed over
		// silently.
		if (header != wanted || row.size() != wanted.size())
			return;
		out.push_back({page, subject, row[0], error_cell(row[1]), lines_cell(row[2])});
	});
	return out;
}

std::vector<Request_row> requests()
{
	std::vector<Request_row> out;
	std::vector<std::string> const wanted = {"request", "number", "status", "errno",
	                                         "log line"};
	each_row([&](std::string const &page, std::string const &,
	             std::vector<std::string> const &header, std::vector<std::string> const &row) {
		if (header != wanted || row.size() != wanted.size())
			return;
		std::vector<std::string> const name = code_spans(row[0]);
		// A request cell without backticks is kept as it stands, so that it still shows up in the
		// tests' messages.
		out.push_back({page, name.empty() ? row[0] : name.front(), row[2],
		               error_cell(row[3]), lines_cell(row[4])});
	});
	return out;
}

std::vector<std::vector<std::string>> rows_of(std::vector<std::string> const &wanted)
{
	std::vector<std::vector<std::string>> out;
	each_row([&](std::string const &, std::string const &, std::vector<std::string> const &header,
	             std::vector<std::string> const &row) {
		if (header == wanted && row.size() == wanted.size())
			out.push_back(row);
	});
	return out;
}

bool lines_match(std::vector<std::string> const &expected, std::string const &written)
{
	std::vector<std::string> got;
	std::istringstream text(written);
	std::string line;
	while (std::getline(text, line))
		got.push_back(line);
	// Lines are compared one to one and in order. Equal counts also keep expected[i] within bounds
	// below; nothing written matches an empty list.
	if (got.size() != expected.size())
		return false;
	static std::regex const placeholder("<[A-Za-z ]+>");
	for (std::size_t i = 0; i < got.size(); i++) {
		/* the line's text literally, each placeholder any text */
		std::string pattern;
		std::string const &line_expected = expected[i];
		std::size_t at = 0;
		// Builds the pattern piece by piece: "size <n>." becomes "size .+?\." with the dot
		// escaped. A placeholder needs at least one character.
		for (std::sregex_iterator m(line_expected.begin(), line_expected.end(), placeholder), end;
		     m != end; ++m) {
			std::string const literal = line_expected.substr(at, std::size_t(m->position()) - at);
			pattern += std::regex_replace(literal, std::regex(R"([.^$|()\[\]{}*+?\\])"),
			                              R"(\$&)");
			pattern += ".+?";
			at = std::size_t(m->position() + m->length());
		}
		// The text after the last placeholder, or the whole line when it has none, since at is
		// then still 0.
		pattern += std::regex_replace(line_expected.substr(at),
		                              std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
		// regex_match must cover the whole line, so extra text before or after the expected words
		// fails.
		if (!std::regex_match(got[i], std::regex(pattern)))
			return false;
	}
	return true;
}

int errno_of(std::string const &name)
{
	static struct {
		char const *name;
		int value;
	} const known[] = {{"EINVAL", EINVAL}, {"EFAULT", EFAULT}, {"ENOMEM", ENOMEM},
	                   {"ENODEV", ENODEV}, {"EIO", EIO},       {"ENOENT", ENOENT},
	                   {"EBUSY", EBUSY},   {"ENOSYS", ENOSYS}, {"EACCES", EACCES},
	                   {"ERANGE", ERANGE}, {"ENOSPC", ENOSPC}, {"ETIME", ETIME},
	                   {"ETIMEDOUT", ETIMEDOUT}, {"EAGAIN", EAGAIN}, {"EPERM", EPERM},
	                   {"E2BIG", E2BIG},   {"EOVERFLOW", EOVERFLOW}};
	for (auto const &k : known)
		if (name == k.name)
			return k.value;
	return -1;
}

} // namespace Zil::Test::Reference
