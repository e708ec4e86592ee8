/*
 * The VFS root: the host directory of the ORVANE_VFS_ROOT setting, checked
 * once and then kept open as a directory descriptor. Every path of the VFS
 * is resolved beneath that descriptor, so a root that someone removes and
 * makes anew (as a link, say) is never used unchecked: while the setting
 * names the same directory (device and inode) the kept descriptor serves,
 * and a directory that changed is checked again before it is used.
 *
 * The check walks from the host's root directory down to the VFS root,
 * one component at a time without following links blindly, and creates
 * what is missing (the root itself with mode 0700). It refuses, with
 * EACCES and one error line:
 * - a directory on the way that others may write to, unless it is root's
 *   and sticky (like /tmp);
 * - a directory or link on the way that belongs to another user (neither
 *   root nor us) and lies in a directory that anyone may write to;
 * - a root below a directory that anyone may write to that is not a
 *   directory of our own that only we may write to;
 * - the host's root directory itself, or a root that is no directory.
 */
#ifndef ORVANE_HOST_VFS_ROOT_H
#define ORVANE_HOST_VFS_ROOT_H

#include <memory>
#include <string>
#include <sys/stat.h>

#include "host/base/own_descriptor.h"
#include "host/vfs/vfs_fd.h"

namespace Orvane::Host::Vfs
{

class Root
{
	Own_descriptor _fd;
	dev_t _dev;
	ino_t _ino;
	std::string _path;

public:
	Root(Fd fd, struct stat const &st, std::string path)
	    : _fd(fd.release()), _dev(st.st_dev), _ino(st.st_ino), _path(std::move(path))
	{
	}

	/* closes the descriptor unless its number is another file's now */
	~Root() { _fd.close(); }

	Root(Root const &) = delete;
	Root &operator=(Root const &) = delete;

	/* the directory descriptor (read-only, close-on-exec) while its number
	 * still names the root; else -1 with errno EBADF, so that nothing is
	 * walked from a directory that a client put on the number */
	int fd() const { return _fd.checked(); }

	/* whether the kept number still names the root directory */
	bool kept() const { return _fd.own(); }

	/* the host path that was checked */
	std::string const &path() const { return _path; }

	/* whether the status is the one of the root directory */
	bool is(struct stat const &st) const { return st.st_dev == _dev && st.st_ino == _ino; }
};

/* Holders keep the root open while they use it, even when the setting
 * moves on meanwhile. */
using Root_ref = std::shared_ptr<Root const>;

/* The checked root; null with errno set when it cannot be used. */
Root_ref root();

} // namespace Orvane::Host::Vfs

#endif
