/*
 * The host log: one line per message on standard error, written with a
 * single write so that lines of different threads never interleave.
 */
#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/testing/test_log.h"
#include "orvane/log.h"

namespace
{

struct Log_state {
	std::mutex mutex;
	bool capturing = false;
	bool quiet = false;
	std::vector<Orvane::Host::Test_log::Line> lines;
};

Log_state &state()
{
	static Log_state *s = new Log_state; /* lives past static destruction */
	return *s;
}

void write_all(int fd, std::string const &text)
{
	char const *p = text.data();
	std::size_t left = text.size();
	while (left) {
		ssize_t n = ::write(fd, p, left);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		p += n;
		left -= std::size_t(n);
	}
}

} // namespace

namespace Orvane
{

void Log::write(Level level, std::string_view line)
{
	Log_state &s = state();
	int const saved_errno = errno;
	{
		std::lock_guard<std::mutex> guard(s.mutex);
		if (s.capturing)
			s.lines.push_back({level, std::string(line)});
		if (!s.capturing || !s.quiet) {
			std::string text(level == Level::ERROR ? "Error: " : "Warning: ");
			text.append(line);
			text.push_back('\n');
			write_all(STDERR_FILENO, text);
		}
	}
	errno = saved_errno;
}

} // namespace Orvane

namespace Orvane::Host::Test_log
{

void start_capture(bool quiet)
{
	Log_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.capturing = true;
	s.quiet = quiet;
	s.lines.clear();
}

void stop_capture()
{
	Log_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.capturing = false;
	s.quiet = false;
}

bool capturing()
{
	Log_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return s.capturing;
}

std::vector<Line> take()
{
	Log_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	std::vector<Line> out;
	out.swap(s.lines);
	return out;
}

} // namespace Orvane::Host::Test_log
