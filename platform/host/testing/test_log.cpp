/*
 * The log's test API: a capture is the log's listener while it runs.
 */
#include "host/testing/test_log.h"

#include <mutex>

#include "host/base/log_listener.h"

namespace
{

namespace Test_log = Orvane::Host::Test_log;

// The mutex guards all the other fields, since lines may be logged from any thread while a test
// reads or stops the capture.
struct Capture_state {
	std::mutex mutex;
	bool capturing = false;
	bool quiet = false;
	std::vector<Test_log::Line> lines;
};

Capture_state &state()
{
	static Capture_state *s = new Capture_state; /* lives past static destruction */
	return *s;
}

// The result says whether the line still goes to standard error: false only during a quiet
// capture. A call that arrives after the capture has ended passes its line through unrecorded.
bool record(Orvane::Log::Level level, std::string_view line)
{
	Capture_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	if (!s.capturing)
		return true;
	s.lines.push_back({level, std::string(line)});
	return !s.quiet;
}

} // namespace

namespace Orvane::Host::Test_log
{

void start_capture(bool quiet)
{
	{
		Capture_state &s = state();
		std::lock_guard<std::mutex> guard(s.mutex);
		s.capturing = true;
		s.quiet = quiet;
		s.lines.clear();
	}
	// Installed last, so that the first line to arrive already finds the capture running and the
	// old lines gone.
	set_log_listener(record);
}

void stop_capture()
{
	// The listener goes first, then the flags. The recorded lines stay, so take() still returns
	// them afterwards.
	set_log_listener(nullptr);
	Capture_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.capturing = false;
	s.quiet = false;
}

bool capturing()
{
	Capture_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return s.capturing;
}

std::vector<Line> take()
{
	Capture_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	std::vector<Line> out;
	out.swap(s.lines);
	return out;
}

} // namespace Orvane::Host::Test_log
