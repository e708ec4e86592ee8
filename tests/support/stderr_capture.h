/*
 * Captures what the process writes to its standard error stream (descriptor
 * 2 and stderr) between construction and text(), through a temporary file
 * of its own. Restores the stream when done or destroyed.
 *
 *   Zil::Test::Stderr_capture capture;
 *   zilError(-1001, "open");
 *   EXPECT_EQ(capture.text(), "open: no device\n");
 */
#ifndef ZIL_TEST_STDERR_CAPTURE_H
#define ZIL_TEST_STDERR_CAPTURE_H

#include <string>

namespace Zil::Test
{

class Stderr_capture
{
public:
	Stderr_capture();
	~Stderr_capture();
	Stderr_capture(Stderr_capture const &) = delete;
	Stderr_capture &operator=(Stderr_capture const &) = delete;

	/* Ends the capture (if still running) and returns what was written. */
	std::string text();

private:
	int _saved = -1;
	int _file = -1;
	std::string _text;

	void _finish();
};

} // namespace Zil::Test

#endif
