// The reference holds: every failure its tables give for a request or a
// function happens as they say (errno and log line); every request code of
// the headers is in its table of requests, and each one refused or answered
// without effect ends, with a zero record, as that table says; each device
// parameter has the value its table gives; every exported function and
// every request code is named in it; every public header has its page.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "orvane_host.h"
#include "zil_mode.h"
#include "reference_cases.h"
#include "reference_device.h"
#include "reference_tables.h"
#include "support/stderr_capture.h"

namespace
{

using namespace Zil::Test::Reference;

// The name is compared with the names the pages give in backticks; the value is what is passed to
// request().
struct Code {
	char const *name;
	unsigned long value;
};

/* Every ZIL_IOCTL_ request code of the public headers (generated). */
Code const request_codes[] = {
#include "request_codes.inc"
};

std::string all_pages()
{
	// Pages are joined into one text, so a name counts as documented whichever page holds it.
	std::string text;
	for (std::string const &page : pages())
		text += read_file(ZIL_SOURCE_DIR "/docs/reference/" + page);
	return text;
}

std::string shown(std::vector<std::string> const &lines)
{
	std::string text;
	for (std::string const &line : lines)
		text += "  " + line + "\n";
	// An empty list is spelled out, so that a failure message shows that no line was expected.
	return text.empty() ? "  (none)\n" : text;
}

TEST(Reference, every_failure_of_its_tables_happens_as_it_says)
{
	std::vector<Failure> const rows = failures();
	// Without a lower bound, a renamed column or a moved folder would leave no rows and the loop
	// would pass without checking anything.
	ASSERT_GT(rows.size(), 40u) << "the reference's failure tables were not found";
	for (Failure const &row : rows) {
		Case const *found = nullptr;
		// Subject and condition must equal the table's text exactly, so rewording a row means
		// rewording its case too.
		for (Case const &c : cases())
			if (row.subject == c.subject && row.when == c.when)
				found = &c;
		if (!found) {
			ADD_FAILURE() << row.page << ": " << row.subject << ", \"" << row.when
			              << "\": no case brings it about";
			continue;
		}
		// -1 means the errno cell held neither 0 nor a name errno_of knows. This stops the whole
		// test, while a missing case only fails its own row.
		ASSERT_NE(row.error, -1) << row.page << ": " << row.subject << ": unknown errno";
		Outcome const outcome = run_case(*found);
		EXPECT_EQ(outcome.error, row.error)
		        << row.page << ": " << row.subject << ", \"" << row.when << "\"";
		EXPECT_TRUE(lines_match(row.lines, outcome.written))
		        << row.page << ": " << row.subject << ", \"" << row.when
		        << "\"\nexpected lines:\n" << shown(row.lines) << "written:\n"
		        << outcome.written;
	}
}

// The converse of the test above: a case whose row was removed or reworded is reported here
// instead of lingering unused.
TEST(Reference, every_case_is_a_row_of_its_tables)
{
	std::set<std::pair<std::string, std::string>> rows;
	for (Failure const &row : failures())
		rows.insert({row.subject, row.when});
	for (Case const &c : cases())
		EXPECT_TRUE(rows.count({c.subject, c.when}))
		        << c.subject << ", \"" << c.when << "\" is in no failure table";
}

TEST(Reference, every_request_code_is_in_the_table_of_requests_once)
{
	std::vector<Request_row> const rows = requests();
	for (Code const &code : request_codes) {
		// Counted rather than searched for, so that a code listed twice fails as well as one left
		// out.
		int listed = 0;
		for (Request_row const &row : rows)
			listed += row.request == code.name;
		EXPECT_EQ(listed, 1) << code.name;
	}
	// The other direction: a row must name a code the headers have, with one of the three status
	// words the next test relies on.
	for (Request_row const &row : rows) {
		bool known = false;
		for (Code const &code : request_codes)
			known |= row.request == code.name;
		EXPECT_TRUE(known) << row.page << ": " << row.request << " is no request code";
		EXPECT_TRUE(row.status == "served" || row.status == "without effect" ||
		            row.status == "refused")
		        << row.request << ": status " << row.status;
	}
}

TEST(Reference, each_request_refused_or_without_effect_ends_as_the_table_says)
{
	// The requests below are issued in this process, so the host has to be started first.
	ASSERT_EQ(orvane_host_start(), 0);
	for (Request_row const &row : requests()) {
		if (row.status == "served")
			continue;
		// Stays 0 when no code has the row's name, and the assertion below then stops the test
		// before a meaningless request is issued.
		unsigned long value = 0;
		for (Code const &code : request_codes)
			if (row.request == code.name)
				value = code.value;
		ASSERT_NE(value, 0u) << row.request;
		// Zeroed anew for each row, so nothing one request writes reaches the next, and aligned
		// for 64-bit fields.
		alignas(8) unsigned char record[8192] = {};
		// The capture begins just before the request and is read right after it, so the text
		// compared belongs to this row alone.
		Zil::Test::Stderr_capture capture;
		int const error = request(value, record);
		std::string const written = capture.text();
		// A request without effect must succeed whatever its errno cell says; only a refused one
		// is held to that cell.
		EXPECT_EQ(error, row.status == "refused" ? row.error : 0) << row.request;
		if (row.status == "refused") {
			EXPECT_NE(row.error, 0) << row.request << " is refused with errno 0";
		}
		EXPECT_TRUE(lines_match(row.lines, written))
		        << row.request << "\nexpected lines:\n" << shown(row.lines) << "written:\n"
		        << written;
	}
}

TEST(Reference, each_device_parameter_is_answered_with_the_value_of_its_table)
{
	ASSERT_EQ(orvane_host_start(), 0);
	auto const rows = rows_of({"parameter", "number", "value", "meaning"});
	ASSERT_GT(rows.size(), 15u);
	for (auto const &row : rows) {
		// Starts out nonzero, so that a parameter documented as 0 doesn't pass when nothing was
		// written.
		std::int32_t value = 0x5A5A5A5A;
		zil_i915_getparam gp{};
		// Base 0 lets the table give numbers in decimal or with a 0x prefix.
		gp.param = std::stoi(row[1], nullptr, 0);
		gp.value = reinterpret_cast<std::uintptr_t>(&value);
		int const error = request(ZIL_IOCTL_I915_GETPARAM, &gp);
		std::vector<std::string> const spans = code_spans(row[2]);
		// A value cell in backticks names the errno the parameter fails with, so there is no value
		// to compare.
		if (!spans.empty()) {
			EXPECT_EQ(error, errno_of(spans.front())) << row[0];
			continue;
		}
		EXPECT_EQ(error, 0) << row[0];
		// Read as 64 bits and then narrowed, so a table may write 0xFFFFFFFF for an answer of -1.
		EXPECT_EQ(value, std::int32_t(std::stoll(row[2], nullptr, 0))) << row[0];
	}
}

TEST(Reference, has_a_page_for_every_public_header_and_the_guide_lists_each)
{
	std::string const index = read_file(ZIL_SOURCE_DIR "/docs/reference/README.md");
	std::string const guide = read_file(ZIL_SOURCE_DIR "/docs/guide.md");
	std::vector<std::string> const have = pages();
	int headers = 0;
	DIR *dir = opendir(ZIL_SOURCE_DIR "/include");
	ASSERT_NE(dir, nullptr);
	while (dirent *entry = readdir(dir)) {
		std::string const name = entry->d_name;
		if (name.size() < 3 || name.substr(name.size() - 2) != ".h")
			continue;
		headers++;
		// zil.h, for example, needs the page zil.md.
		std::string const page = name.substr(0, name.size() - 2) + ".md";
		EXPECT_NE(std::find(have.begin(), have.end(), page), have.end())
		        << name << " has no page " << page;
		// The name must fill a whole table cell with this exact spacing; a mention in running text
		// doesn't count.
		EXPECT_NE(index.find("| `" + name + "` |"), std::string::npos)
		        << name << " is not in the reference's index";
		EXPECT_NE(guide.find("| `" + name + "` |"), std::string::npos)
		        << name << " is not in the guide's table of headers";
	}
	closedir(dir);
	EXPECT_GT(headers, 10);
}

TEST(Reference, names_every_exported_function_and_every_request_code)
{
	std::string const text = all_pages();
	ASSERT_FALSE(text.empty());
	// Lists the dynamic symbols the built library defines, leaving out those it imports.
	std::string command = std::string("nm -D --defined-only ") + ZIL_LIBRARY_PATH;
	FILE *pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	char line[512];
	int functions = 0;
	while (fgets(line, sizeof(line), pipe)) {
		char type = 0;
		char name[400];
		unsigned long long value;
		// Keeps global functions (T) and weak symbols (W). Lines that lack an address, a type and
		// a name are skipped; the width 399 leaves room for the terminating null.
		if (sscanf(line, "%llx %c %399s", &value, &type, name) != 3 || (type != 'T' && type != 'W'))
			continue;
		std::string symbol = name;
		// This function is exported under its C++ mangled name, while the pages are searched for
		// the plain one.
		if (symbol == "_Z8zil_initv")
			symbol = "zil_init";
		functions++;
		/* `name` or a declaration: `int name(...)`, `char *name(...)` */
		bool named = text.find("`" + symbol + "`") != std::string::npos;
		// Requiring a character before the name keeps a longer name that merely ends the same way
		// from counting.
		for (char const *before : {"`", " ", "*"})
			named |= text.find(before + symbol + "(") != std::string::npos;
		EXPECT_TRUE(named) << symbol << " is exported but not in the reference";
	}
	pclose(pipe);
	// Also catches nm failing or printing nothing, which would otherwise leave the loop with
	// nothing to check.
	EXPECT_GT(functions, 200);
	for (Code const &code : request_codes)
		EXPECT_NE(text.find("`" + std::string(code.name) + "`"), std::string::npos)
		        << code.name << " is not in the reference";
}

} // namespace
