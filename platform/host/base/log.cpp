/*
 * The host log: one line per message, written with a single write so that
 * lines of different threads never interleave, to where the ORVANE_LOG
 * setting says: standard error, a file (opened for appending on the first
 * line, kept open above the descriptor floor, and opened anew when its
 * descriptor no longer is that file), or nowhere. A file that cannot be
 * opened is said once on standard error, which then takes the lines.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/descriptor_floor.h"
#include "host/base/log_listener.h"
#include "host/base/own_descriptor.h"
#include "host/base/settings.h"
#include "orvane/log.h"

namespace
{

struct Log_state {
	std::mutex mutex;
	Orvane::Host::Log_listener listener = nullptr;

	/* the log file, while lines go to one */
	Orvane::Host::Own_descriptor file{};
	std::string file_path;
	std::string refused_path; /* said once */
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

/* closes the log file, unless its number is another file's now */
void close_file(Log_state &s)
{
	s.file.close();
	s.file_path.clear();
}

/* The descriptor of the log file at path, opened if need be; standard
 * error when it cannot be opened. */
int file_descriptor(Log_state &s, std::string const &path)
{
	if (s.file_path == path && s.file.own())
		return s.file.number();
	close_file(s);
	int const fd = Orvane::Host::above_descriptor_floor(
	        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
	struct stat st;
	if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		int const error = fd < 0 ? errno : S_ISREG(st.st_mode) ? errno : EISDIR;
		if (fd >= 0)
			::close(fd);
		if (s.refused_path != path)
			write_all(STDERR_FILENO, "Error: log file '" + path + "' cannot be opened (" +
			                                 std::strerror(error) +
			                                 "): lines go to standard error\n");
		s.refused_path = path;
		return STDERR_FILENO;
	}
	s.file = Orvane::Host::Own_descriptor(fd);
	s.file_path = path;
	s.refused_path.clear();
	return fd;
}

} // namespace

namespace Orvane
{

void Log::write(Level level, std::string_view line)
{
	Log_state &s = state();
	int const saved_errno = errno;
	/* asked outside the log's lock: a first reading of the settings logs */
	using Target = Host::Settings::Log_target;
	Target const target = Host::Settings::log_target();
	{
		std::lock_guard<std::mutex> guard(s.mutex);
		bool const written = !s.listener || s.listener(level, line);
		if (written && target.kind != Target::Kind::off) {
			std::string text(level == Level::ERROR ? "Error: " : "Warning: ");
			text.append(line);
			text.push_back('\n');
			bool const to_file = target.kind == Target::Kind::file;
			if (!to_file)
				close_file(s);
			write_all(to_file ? file_descriptor(s, target.path) : STDERR_FILENO, text);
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
