#include "host/base/descriptor_floor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Orvane::Host
{

int above_descriptor_floor(int fd)
{
	if (fd < 0 || fd >= descriptor_floor)
		return fd;
	int const saved_errno = errno;
	int high = ::fcntl(fd, F_DUPFD_CLOEXEC, descriptor_floor);
	if (high < 0 && fd == shared_descriptor) {
		/* above it, or else the lowest free one: not it, fd holds it */
		high = ::fcntl(fd, F_DUPFD_CLOEXEC, shared_descriptor + 1);
		if (high < 0)
			high = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
		if (high < 0) {
			::close(fd);
			errno = EMFILE;
			return -1;
		}
	}
	if (high >= 0)
		::close(fd);
	errno = saved_errno;
	return high >= 0 ? high : fd;
}

} // namespace Orvane::Host
