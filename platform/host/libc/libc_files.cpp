/*
 * The facade's file calls: "/dev/gpu" goes to the GPU plugin, every other
 * path to the host file beneath the kept VFS root; device nodes of the VFS
 * report their type and device number. chmod and chown never follow a link
 * in the last component.
 */
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <utility>

#include "host/base/errno_result.h"
#include "host/vfs/gpu_node.h"
#include "host/libc/libc_guard.h"
#include "host/libc/libc_target.h"
#include "host/vfs/vfs_nodes.h"
#include "host/vfs/vfs_path.h"
#include "host/vfs/vfs_walk.h"
#include "orvane/libc.h"

namespace Vfs = Orvane::Host::Vfs;

using Orvane::Host::fail_with;
using Orvane::Host::libc_guarded;
using Orvane::Host::Target;

namespace
{

/* fn(target, location) for the VFS file of a path that names no GPU node:
 * the path's own error first; for the GPU node gpu_errno while the plugin
 * offers it, else ENOENT; the lookup's error, links in the last component
 * followed only with 'follow'. */
template <typename FN> auto at_location(char const *path, int gpu_errno, bool follow, FN const &fn)
{
	using Result =
	        decltype(fn(std::declval<Target const &>(), std::declval<Vfs::Location &>()));
	Target t(path);
	if (int const err = t.refusal(gpu_errno, ENOENT))
		return Result(fail_with(err));
	Vfs::Location loc;
	if (t.locate(follow, false, loc) != 0)
		return Result(-1);
	return fn(t, loc);
}

int gpu_stat(struct stat *st)
{
	if (!Orvane::Host::gpu_node_offered())
		return fail_with(ENOENT);
	return Orvane::Host::gpu_node_stat(st);
}

int stat_of(char const *path, struct stat *st, bool follow)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return gpu_stat(st);
	Vfs::Location loc;
	if (t.locate(follow, false, loc) != 0 ||
	    ::fstatat(loc.dir, loc.name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
		return -1;
	Vfs::apply_node(t.root(), *st);
	return 0;
}

/* Opens with O_CREAT or O_TMPFILE: a file made here is new, nothing the
 * VFS knew of an earlier file with the same inode holds for it. */
int create_file(Target const &t, int flags, mode_t mode)
{
	bool const follow = !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL));
	Vfs::Location loc;
	if (t.locate(follow, flags & O_CREAT, loc) != 0)
		return -1;
	struct stat st = {};
	bool const existed = (flags & O_TMPFILE) == O_TMPFILE ||
	                     ::fstatat(loc.dir, loc.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
	Vfs::Fd fd(::openat(loc.dir, loc.name.c_str(), flags | O_NOFOLLOW, mode));
	if (!fd.valid() || existed || ::fstat(fd.get(), &st) != 0)
		return fd.release();
	try {
		Vfs::forget_node(t.root(), st.st_dev, st.st_ino);
	} catch (...) {
		::unlinkat(loc.dir, loc.name.c_str(), 0);
		throw;
	}
	return fd.release();
}

int open_file(char const *path, int flags, mode_t mode)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu) {
		if (!Orvane::Host::gpu_node_offered())
			return (flags & O_CREAT) ? fail_with(EACCES) : fail_with(ENOENT);
		if (flags & O_DIRECTORY)
			return fail_with(ENOTDIR);
		if ((flags & O_CREAT) && (flags & O_EXCL))
			return fail_with(EEXIST);
		return Orvane::Host::gpu_node_open();
	}
	if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
		return create_file(t, flags, mode);
	return Vfs::open_beneath(t.root(), t.path.normal, flags);
}

/* Makes the regular file that stands for a node, marked with its type. */
int make_node_file(Target const &t, Vfs::Location const &loc, mode_t type, mode_t perm, dev_t dev)
{
	Vfs::Fd fd(::openat(loc.dir, loc.name.c_str(),
	                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, perm));
	if (!fd.valid())
		return -1;
	struct stat st = {};
	int result = -1;
	try {
		if (::fstat(fd.get(), &st) == 0) {
			Vfs::forget_node(t.root(), st.st_dev, st.st_ino);
			result = (type == S_IFCHR || type == S_IFBLK)
			                 ? Vfs::set_node_type(t.root(), st.st_dev, st.st_ino, type,
			                                      dev)
			                 : 0;
		}
	} catch (...) {
		::unlinkat(loc.dir, loc.name.c_str(), 0);
		throw;
	}
	if (result != 0) {
		int const saved = errno;
		::unlinkat(loc.dir, loc.name.c_str(), 0);
		errno = saved;
	}
	return result;
}

} // namespace

extern "C" {

int orvane_libc_open(const char *path, int flags, ...)
{
	mode_t mode = 0;
	if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
		va_list args;
		va_start(args, flags);
		mode = mode_t(va_arg(args, int));
		va_end(args);
	}
	return libc_guarded(-1, [&] { return open_file(path, flags, mode); });
}

int orvane_libc_close(int fd)
{
	try {
		if (Orvane::Host::gpu_node_close(fd))
			return 0;
	} catch (...) {
		/* the plugin could not even look (it could not start, or its
		 * bookkeeping failed): the descriptor is closed as any other */
	}
	return ::close(fd);
}

ssize_t orvane_libc_read(int fd, void *buf, size_t count)
{
	return ::read(fd, buf, count);
}

ssize_t orvane_libc_write(int fd, const void *buf, size_t count)
{
	return ::write(fd, buf, count);
}

int orvane_libc_stat(const char *path, struct stat *st)
{
	return libc_guarded(-1, [&] { return stat_of(path, st, true); });
}

int orvane_libc_lstat(const char *path, struct stat *st)
{
	return libc_guarded(-1, [&] { return stat_of(path, st, false); });
}

int orvane_libc_fstat(int fd, struct stat *st)
{
	if (::fstat(fd, st) != 0)
		return -1;
	return libc_guarded(-1, [&] {
		int const saved = errno;
		if (Vfs::Root_ref root = Vfs::root())
			Vfs::apply_node(*root, *st);
		errno = saved;
		return 0;
	});
}

/* The VFS's records of device nodes change type and owner, never device
 * and inode, so the host's own numbers are the ones fstat reports. */
int orvane_libc_fidentity(int fd, uint64_t *device, uint64_t *inode)
{
	struct stat st;
	if (::fstat(fd, &st) != 0)
		return -1;
	*device = uint64_t(st.st_dev);
	*inode = uint64_t(st.st_ino);
	return 0;
}

int orvane_libc_access(const char *path, int mode)
{
	return libc_guarded(-1, [&] {
		Target t(path);
		if (t.path.error)
			return fail_with(t.path.error);
		if (t.gpu) {
			if (!Orvane::Host::gpu_node_offered())
				return fail_with(ENOENT);
			return (mode & X_OK) ? fail_with(EACCES) : 0;
		}
		Vfs::Location loc;
		if (t.locate(true, false, loc) != 0)
			return -1;
		return ::faccessat(loc.dir, loc.name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
	});
}

ssize_t orvane_libc_readlink(const char *path, char *buf, size_t size)
{
	return libc_guarded(ssize_t(-1), [&] {
		return at_location(path, EINVAL, false, [&](Target const &, Vfs::Location &loc) {
			return ::readlinkat(loc.dir, loc.name.c_str(), buf, size);
		});
	});
}

int orvane_libc_unlink(const char *path)
{
	return libc_guarded(-1, [&] {
		return at_location(path, EPERM, false, [&](Target const &t, Vfs::Location &loc) {
			struct stat st = {};
			bool const known =
			        ::fstatat(loc.dir, loc.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
			if (::unlinkat(loc.dir, loc.name.c_str(), 0) != 0)
				return -1;
			/* the file is gone: an entry left over for want of memory
			 * is forgotten when a file is made with its inode */
			try {
				if (known && st.st_nlink <= 1)
					Vfs::forget_node(t.root(), st.st_dev, st.st_ino);
			} catch (std::bad_alloc const &) {
			}
			return 0;
		});
	});
}

int orvane_libc_chown(const char *path, uid_t owner, gid_t group)
{
	return libc_guarded(-1, [&] {
		return at_location(path, EPERM, false, [&](Target const &t, Vfs::Location &loc) {
			bool const as_root = orvane_libc_geteuid() == 0;
			if (as_root == (::geteuid() == 0))
				return ::fchownat(loc.dir, loc.name.c_str(), owner, group,
				                  AT_SYMLINK_NOFOLLOW);

			struct stat st = {};
			if (::fstatat(loc.dir, loc.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
				return -1;
			Vfs::apply_node(t.root(), st);
			if (!as_root) {
				/* a root process that stands for another user: that
				 * user may change nothing but keep what is */
				bool const same = (owner == uid_t(-1) || owner == st.st_uid) &&
				                  (group == gid_t(-1) || group == st.st_gid);
				return same ? 0 : fail_with(EPERM);
			}
			/* the host process is no root: the VFS keeps the owner itself */
			return Vfs::set_node_owner(t.root(), st, owner, group);
		});
	});
}

int orvane_libc_chmod(const char *path, mode_t mode)
{
	return libc_guarded(-1, [&] {
		return at_location(path, EPERM, false, [&](Target const &, Vfs::Location &loc) {
			return ::fchmodat(loc.dir, loc.name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
		});
	});
}

int orvane_libc_mknod(const char *path, mode_t mode, dev_t dev)
{
	return libc_guarded(-1, [&] {
		Target t(path);
		if (t.path.error)
			return fail_with(t.path.error);
		if (t.gpu)
			return Orvane::Host::gpu_node_offered() ? fail_with(EEXIST)
			                                        : fail_with(EACCES);

		mode_t const type = mode & S_IFMT;
		mode_t const perm = mode & 07777;
		switch (type) {
		case 0:
		case S_IFIFO:
		case S_IFREG:
		case S_IFCHR:
		case S_IFBLK:
			break;
		default:
			return fail_with(EINVAL);
		}
		if ((type == S_IFCHR || type == S_IFBLK) && orvane_libc_geteuid() != 0)
			return fail_with(EPERM);

		Vfs::Location loc;
		if (t.locate(false, true, loc) != 0)
			return -1;
		if (type == S_IFIFO)
			return ::mknodat(loc.dir, loc.name.c_str(), S_IFIFO | perm, 0);
		/* the node is a regular file that the VFS marks */
		return make_node_file(t, loc, type, perm, dev);
	});
}

} // extern "C"
