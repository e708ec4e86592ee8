/*
 * Test API of the host log: captures the lines that Orvane::Log writes.
 *
 * While a capture runs, every line is recorded with its level and its text
 * (without the "Error: " or "Warning: " prefix). With quiet set the lines
 * are not written to standard error meanwhile. Thread safe; one capture at
 * a time per process (a second start clears what was captured).
 */
#ifndef ORVANE_HOST_TEST_LOG_H
#define ORVANE_HOST_TEST_LOG_H

#include <string>
#include <vector>

#include "orvane/log.h"

namespace Orvane::Host::Test_log
{

struct Line {
	Log::Level level;
	std::string text;

	bool operator==(Line const &other) const
	{
		return level == other.level && text == other.text;
	}
};

void start_capture(bool quiet = true);
void stop_capture();
bool capturing();

/* The lines captured since the start or the last take, oldest first. */
std::vector<Line> take();

/* Captures for the lifetime of the object. */
class Capture
{
public:
	explicit Capture(bool quiet = true) { start_capture(quiet); }
	~Capture() { stop_capture(); }
	Capture(Capture const &) = delete;
	Capture &operator=(Capture const &) = delete;

	std::vector<Line> take() { return Test_log::take(); }
};

} // namespace Orvane::Host::Test_log

#endif
