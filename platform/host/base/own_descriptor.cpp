/*
 * Tells a kept file by the device and inode that fstat gave at construction, and compares them
 * again before checked() returns the number or close() closes it.
 */
#include "host/base/own_descriptor.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvane::Host
{

Own_descriptor::Own_descriptor(int fd)
{
	int const saved = errno;
	struct stat st;
	// When fstat fails, _fd stays -1 and own() is false from the start.
	if (fd >= 0 && ::fstat(fd, &st) == 0) {
		_fd = fd;
		_dev = st.st_dev;
		_ino = st.st_ino;
	}
	errno = saved;
}

bool Own_descriptor::own() const
{
	if (_fd < 0)
		return false;
	int const saved = errno;
	struct stat st;
	bool const same = ::fstat(_fd, &st) == 0 && st.st_dev == _dev && st.st_ino == _ino;
	errno = saved;
	return same;
}

int Own_descriptor::checked() const
{
	if (own())
		return _fd;
	errno = EBADF;
	return -1;
}

void Own_descriptor::close()
{
	if (own())
		::close(_fd);
	_fd = -1;
}

} // namespace Orvane::Host
