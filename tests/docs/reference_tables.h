/*
 * The tables of the reference (the pages of docs/reference) that the tests hold the
 * library to, read as the pages show them:
 *
 * - failure tables, headed "| when | errno | log line |", under a heading
 *   that names a request or a function in backticks (`ZIL_IOCTL_...`);
 * - the table of every request, headed "| request | number | status |
 *   errno | log line |";
 * - any other table by its column names (rows_of).
 *
 * An errno cell holds a name in backticks (`EINVAL`) or 0 for success. A log
 * line cell holds "none" or one backticked line per line written; in a line,
 * <word> stands for any text.
 */
#ifndef ZIL_TESTS_DOCS_REFERENCE_TABLES_H
#define ZIL_TESTS_DOCS_REFERENCE_TABLES_H

#include <string>
#include <vector>

namespace Zil::Test::Reference
{

struct Failure {
	std::string page;    /* file name, for messages */
	std::string subject; /* the heading's backticked name */
	std::string when;
	int error;           /* 0: succeeds */
	std::vector<std::string> lines;
};

struct Request_row {
	std::string page;
	std::string request; /* ZIL_IOCTL_... */
	std::string status;  /* "served", "without effect", "refused" */
	int error;
	std::vector<std::string> lines;
};

/* Every .md file of the reference folder. */
std::vector<std::string> pages();

std::string read_file(std::string const &path);

std::vector<Failure> failures();
std::vector<Request_row> requests();

/* The body rows of every table with exactly these (lower-case) column
 * names, cell by cell. */
std::vector<std::vector<std::string>> rows_of(std::vector<std::string> const &header);

/* The texts in backticks of a cell, in order. */
std::vector<std::string> code_spans(std::string const &cell);

/* Whether the text written matches the lines a cell gives. */
bool lines_match(std::vector<std::string> const &expected, std::string const &written);

/* EINVAL for "EINVAL"; -1 for a name not known here. */
int errno_of(std::string const &name);

} // namespace Zil::Test::Reference

#endif
