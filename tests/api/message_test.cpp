/* zilMsg's three ways out and zilError's lines. */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/api_fixture.h"
#include "support/stderr_capture.h"

namespace Zil::Test
{
namespace
{

/* LIBGL_DEBUG for the time of a test. */
class Messages : public Api_test
{
protected:
	void SetUp() override
	{
		// The collected text and the environment outlast a single test, so both are reset;
		// otherwise a setting of the shell running the tests could decide the outcome.
		debug_text.clear();
		unsetenv("LIBGL_DEBUG");
	}
	void TearDown() override
	{
		// Removed again so that tests of other fixtures in the same process do not start out
		// verbose.
		unsetenv("LIBGL_DEBUG");
		Api_test::TearDown();
	}
};

TEST_F(Messages, are_dropped_without_verbose_debugging_or_callback)
{
	Stderr_capture capture;
	zilMsg("hidden %d\n", 1);
	// The variable being set is not enough; its value has to contain "verbose".
	setenv("LIBGL_DEBUG", "quiet", 1);
	zilMsg("hidden %d\n", 2);
	// Server info without a debug callback counts as no callback, so the message is dropped as
	// before.
	zilServerInfo info = {nullptr, nullptr, nullptr};
	zilSetServerInfo(&info);
	zilMsg("hidden %d\n", 3);
	EXPECT_EQ(capture.text(), "");
}

TEST_F(Messages, go_to_standard_error_when_verbose_without_server_info)
{
	// The word is found behind another one in the same value, so the variable need not equal
	// "verbose".
	setenv("LIBGL_DEBUG", "loud,verbose", 1);
	Stderr_capture capture;
	zilMsg("shown %d %s", 7, "x");
	EXPECT_EQ(capture.text(), "shown 7 x");
}

TEST_F(Messages, go_to_the_debug_callback_when_installed)
{
	zilServerInfo info = {collect_debug, nullptr, nullptr};
	zilSetServerInfo(&info);
	Stderr_capture capture;
	// A callback gets messages even when the variable is unset. With verbose set it still gets
	// them alone, and nothing goes to standard error as well.
	zilMsg("one %d\n", 1);
	setenv("LIBGL_DEBUG", "verbose", 1);
	zilMsg("two %s\n", "b");
	EXPECT_EQ(debug_text, "one 1\ntwo b\n");
	EXPECT_EQ(capture.text(), "");
}

TEST_F(Messages, read_the_environment_on_every_call)
{
	Stderr_capture capture;
	// The three calls differ only in the environment at that moment. A value remembered from the
	// first call would lose "b", and one remembered from the second would let "c" through.
	zilMsg("a");
	setenv("LIBGL_DEBUG", "verbose", 1);
	zilMsg("b");
	unsetenv("LIBGL_DEBUG");
	zilMsg("c");
	EXPECT_EQ(capture.text(), "b");
}

TEST_F(Messages, go_to_standard_error_when_verbose_and_the_callback_is_missing)
{
	zilServerInfo info = {nullptr, nullptr, nullptr};
	zilSetServerInfo(&info);
	setenv("LIBGL_DEBUG", "verbose", 1);
	Stderr_capture capture;
	zilMsg("still %s", "out");
	EXPECT_EQ(capture.text(), "still out");
}

TEST_F(Messages, follow_the_server_info_installed_last)
{
	zilServerInfo info = {collect_debug, nullptr, nullptr};
	zilSetServerInfo(&info);
	// Null takes the callback away again. Since the variable is not verbose either, the message
	// reaches neither place.
	zilSetServerInfo(nullptr);
	Stderr_capture capture;
	zilMsg("gone");
	EXPECT_EQ(debug_text, "");
	EXPECT_EQ(capture.text(), "");
}

TEST(Error_lines, name_the_library_errors_and_others_by_number)
{
	struct Case {
		int err;
		std::string line;
	};
	// Only -1001 to -1004 have words of their own; -1005 already falls through to the general
	// line. That line drops the sign, so -22 and 22 read the same. Each strerror text is copied
	// into a string at once, because a later call may overwrite it.
	Case const cases[] = {
	        {-1001, "open: no device\n"},
	        {-1002, "open: no access\n"},
	        {-1003, "open: not root\n"},
	        {-1004, "open: invalid args\n"},
	        {-22, std::string("open: error 22 (") + std::strerror(22) + ")\n"},
	        {22, std::string("open: error 22 (") + std::strerror(22) + ")\n"},
	        {-1005, std::string("open: error 1005 (") + std::strerror(1005) + ")\n"},
	        {0, std::string("open: error 0 (") + std::strerror(0) + ")\n"},
	};
	for (Case const &c : cases) {
		Stderr_capture capture;
		// The result is 1 for every case, even for error 0.
		EXPECT_EQ(zilError(c.err, "open"), 1);
		EXPECT_EQ(capture.text(), c.line) << c.err;
	}
}

} // namespace
} // namespace Zil::Test
