/*
 * The cases behind the reference's failure tables: for each (subject, when)
 * of a table, how to bring it about. A case returns the errno it ended with
 * (0 for success). Cases marked "own process" run in a fresh process of
 * this program with the settings given, since they need a library that is
 * not started or settings read anew.
 */
#ifndef ZIL_TESTS_DOCS_REFERENCE_CASES_H
#define ZIL_TESTS_DOCS_REFERENCE_CASES_H

#include <string>
#include <vector>

namespace Zil::Test::Reference
{

struct Case {
	char const *subject;
	char const *when;
	int (*run)();
	/* own process: its settings ("NAME=value"); "" for none, null to run
	 * in this process after a fresh start */
	char const *own_process = nullptr;
};

std::vector<Case> const &cases();

/* Runs a case, in its own process if it says so: its errno, and what it
 * wrote to standard error. */
struct Outcome {
	int error;
	std::string written;
};
Outcome run_case(Case const &c);

} // namespace Zil::Test::Reference

#endif
