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
	int const high = ::fcntl(fd, F_DUPFD_CLOEXEC, descriptor_floor);
	if (high >= 0)
		::close(fd);
	errno = saved_errno;
	return high >= 0 ? high : fd;
}

} // namespace Orvane::Host
