/*
 * A host descriptor that the VFS owns: closed when its owner goes, also
 * when an exception (out of memory) leaves the scope.
 */
#ifndef ORVANE_HOST_VFS_FD_H
#define ORVANE_HOST_VFS_FD_H

#include <cerrno>
#include <unistd.h>

namespace Orvane::Host::Vfs
{

class Fd
{
	int _fd = -1;

public:
	Fd() = default;
	explicit Fd(int fd) : _fd(fd) {}
	Fd(Fd &&other) noexcept : _fd(other.release()) {}
	Fd &operator=(Fd &&other) noexcept
	{
		reset(other.release());
		return *this;
	}
	Fd(Fd const &) = delete;
	Fd &operator=(Fd const &) = delete;
	~Fd() { reset(); }

	int get() const { return _fd; }
	bool valid() const { return _fd >= 0; }

	int release()
	{
		int const fd = _fd;
		_fd = -1;
		return fd;
	}

	/* closes the descriptor held so far; errno stays */
	void reset(int fd = -1)
	{
		if (_fd >= 0) {
			int const saved = errno;
			::close(_fd);
			errno = saved;
		}
		_fd = fd;
	}
};

} // namespace Orvane::Host::Vfs

#endif
