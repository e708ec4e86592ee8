/*
 * The facade's file calls: "/dev/gpu" goes to the GPU plugin, every other
 * path to the host file under the VFS root; device nodes of the VFS report
 * their type and device number.
 */
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>

#include "platform/host/errno_result.h"
#include "platform/host/gpu_node.h"
#include "platform/host/test_libc.h"
#include "platform/host/vfs_nodes.h"
#include "platform/host/vfs_path.h"
#include "platform/libc.h"

namespace Vfs = Orvane::Host::Vfs;

using Orvane::Host::fail_with;

namespace
{

/* The resolved path, or the errno of the resolution in 'error'. */
struct Target {
	Vfs::Resolved path;
	bool gpu;

	explicit Target(char const *p) : path(Vfs::resolve(p)), gpu(false)
	{
		/* the plugin serves the node whatever becomes of the root */
		gpu = !path.normal.empty() && Vfs::is_gpu_node(path.normal);
		if (gpu)
			path.error = 0;
	}

	char const *host() const { return path.host.c_str(); }
	std::string const &root() const { return path.root; }
};

int gpu_stat(struct stat *st)
{
	if (!Orvane::Host::gpu_node_offered())
		return fail_with(ENOENT);
	return Orvane::Host::gpu_node_stat(st);
}

} // namespace

extern "C" {

int orvane_libc_open(const char *path, int flags, ...)
{
	mode_t mode = 0;
	// The mode argument exists only with these flags. On Linux O_TMPFILE includes the O_DIRECTORY
	// bit, so the whole mask is compared: a bare O_DIRECTORY would pass a plain nonzero test.
	if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
		va_list args;
		va_start(args, flags);
		mode = mode_t(va_arg(args, int));
		va_end(args);
	}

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

	/* a file made here is new: nothing the VFS knew of an earlier file with
	 * the same inode holds for it */
	struct stat before = {};
	// Asked before open, which may make the file and so hide the answer. Without O_CREAT lstat is
	// skipped and existed is true.
	bool const existed = !(flags & O_CREAT) || ::lstat(t.host(), &before) == 0;
	int fd = ::open(t.host(), flags, mode);
	if (fd >= 0 && !existed) {
		struct stat st = {};
		// Asked through the descriptor, so device and inode are those of the opened file even if
		// the path is renamed meanwhile.
		if (::fstat(fd, &st) == 0)
			Vfs::forget_node(t.root(), st.st_dev, st.st_ino);
	}
	return fd;
}

int orvane_libc_close(int fd)
{
	if (Orvane::Host::gpu_node_close(fd))
		return 0;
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
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return gpu_stat(st);
	if (::stat(t.host(), st) != 0)
		return -1;
	// The host sees a marked node as a regular file; the VFS's record goes over the host's answer,
	// so this has to follow a successful stat.
	Vfs::apply_node(t.root(), *st);
	return 0;
}

int orvane_libc_lstat(const char *path, struct stat *st)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return gpu_stat(st);
	if (::lstat(t.host(), st) != 0)
		return -1;
	Vfs::apply_node(t.root(), *st);
	return 0;
}

int orvane_libc_fstat(int fd, struct stat *st)
{
	if (::fstat(fd, st) != 0)
		return -1;
	// The root lookup may touch errno, which a successful call leaves as it was. No path is given
	// here, so the root is asked for directly; if it is empty, the host's answer stands.
	int const saved = errno;
	std::string const root = Vfs::root();
	if (!root.empty())
		Vfs::apply_node(root, *st);
	errno = saved;
	return 0;
}

int orvane_libc_access(const char *path, int mode)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu) {
		if (!Orvane::Host::gpu_node_offered())
			return fail_with(ENOENT);
		// F_OK (0), R_OK and W_OK succeed on the node; a mask with X_OK, alone or combined, is
		// refused.
		return (mode & X_OK) ? fail_with(EACCES) : 0;
	}
	return ::access(t.host(), mode);
}

ssize_t orvane_libc_readlink(const char *path, char *buf, size_t size)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return Orvane::Host::gpu_node_offered() ? fail_with(EINVAL) : fail_with(ENOENT);
	return ::readlink(t.host(), buf, size);
}

int orvane_libc_unlink(const char *path)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return Orvane::Host::gpu_node_offered() ? fail_with(EPERM) : fail_with(ENOENT);
	struct stat st = {};
	// Device, inode and link count have to be read while the name still exists.
	bool const known = ::lstat(t.host(), &st) == 0;
	if (::unlink(t.host()) != 0)
		return -1;
	// With st_nlink 2 the inode lives on under its other name and keeps its VFS record; with 1 it
	// goes, and its number may come back for an unrelated file.
	if (known && st.st_nlink <= 1)
		Vfs::forget_node(t.root(), st.st_dev, st.st_ino);
	return 0;
}

int orvane_libc_chown(const char *path, uid_t owner, gid_t group)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return Orvane::Host::gpu_node_offered() ? fail_with(EPERM) : fail_with(ENOENT);
	bool const as_root = orvane_libc_geteuid() == 0;
	// When the reported user and the host process are both root or both not, the host's chown
	// decides. The two mixed cases are settled below.
	if (as_root == (::geteuid() == 0))
		return ::chown(t.host(), owner, group);

	struct stat st = {};
	// Goes through the facade's stat, so that the comparison below sees the owner that the VFS
	// reports.
	if (orvane_libc_stat(path, &st) != 0)
		return -1;
	if (!as_root) {
		/* a root process that stands for another user: that user may
		 * change nothing but keep what is */
		bool const same = (owner == uid_t(-1) || owner == st.st_uid) &&
		                  (group == gid_t(-1) || group == st.st_gid);
		// For a file of user 1000 and group 1000, owner -1 with group 1000 gives 0; owner 0 gives
		// EPERM.
		return same ? 0 : fail_with(EPERM);
	}
	/* the host process is no root: the VFS keeps the owner itself */
	return Vfs::set_node_owner(t.root(), st, owner, group);
}

int orvane_libc_chmod(const char *path, mode_t mode)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return Orvane::Host::gpu_node_offered() ? fail_with(EPERM) : fail_with(ENOENT);
	return ::chmod(t.host(), mode);
}

int orvane_libc_mknod(const char *path, mode_t mode, dev_t dev)
{
	Target t(path);
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return Orvane::Host::gpu_node_offered() ? fail_with(EEXIST) : fail_with(EACCES);

	mode_t const type = mode & S_IFMT;
	mode_t const perm = mode & 07777;
	switch (type) {
	case S_IFIFO:
		return ::mkfifo(t.host(), perm);
	// A mode without type bits makes a regular file, as with mknod(2).
	case 0:
	case S_IFREG:
	case S_IFCHR:
	case S_IFBLK:
		break;
	default:
		return fail_with(EINVAL);
	}
	if ((type == S_IFCHR || type == S_IFBLK) && orvane_libc_geteuid() != 0)
		return fail_with(EPERM);

	/* the node is a regular file that the VFS marks */
	int fd = ::open(t.host(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, perm);
	// O_EXCL makes an existing name fail with EEXIST, so no file already there gets marked as a
	// device.
	if (fd < 0)
		return -1;
	struct stat st = {};
	int result = ::fstat(fd, &st);
	::close(fd);
	if (result == 0) {
		// Forgetting comes before marking: the inode number may have been used before, and the
		// other order would wipe the new type.
		Vfs::forget_node(t.root(), st.st_dev, st.st_ino);
		if (type == S_IFCHR || type == S_IFBLK)
			result = Vfs::set_node_type(t.root(), st.st_dev, st.st_ino, type, dev);
	}
	if (result != 0) {
		// unlink may change errno. The file is removed so that a failed call leaves no unmarked
		// regular file under the name.
		int const saved = errno;
		::unlink(t.host());
		errno = saved;
		return -1;
	}
	return 0;
}

} // extern "C"

namespace Orvane::Host::Test_libc
{

std::string host_path(std::string const &vfs_path)
{
	Vfs::Resolved r = Vfs::resolve(vfs_path.c_str());
	return r.host;
}

int declare_char_node(std::string const &vfs_path, dev_t dev)
{
	Target t(vfs_path.c_str());
	if (t.path.error)
		return fail_with(t.path.error);
	if (t.gpu)
		return fail_with(EEXIST);
	struct stat st = {};
	// The host's stat, not the facade's: a file already marked is still regular here, so it can be
	// declared again with another device number.
	if (::stat(t.host(), &st) != 0)
		return -1;
	if (!S_ISREG(st.st_mode))
		return fail_with(EINVAL);
	return Vfs::set_node_type(t.root(), st.st_dev, st.st_ino, S_IFCHR, dev);
}

} // namespace Orvane::Host::Test_libc
