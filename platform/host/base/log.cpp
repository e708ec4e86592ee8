/*
 * The host log: one line per message on standard error, written with a
 * single write so that lines of different threads never interleave.
 */
#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>

#include "host/base/log_listener.h"
#include "orvane/log.h"

namespace
{

struct Log_state {
	std::mutex mutex;
	Orvane::Host::Log_listener listener = nullptr;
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
		if (!s.listener || s.listener(level, line)) {
			std::string text(level == Level::ERROR ? "Error: " : "Warning: ");
			text.append(line);
			text.push_back('\n');
			write_all(STDERR_FILENO, text);
		}
	}
	errno = saved_errno;
}

void Host::set_log_listener(Log_listener listener)
{
	Log_state &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.listener = listener;
}

} // namespace Orvane
