/*
 * The scratch directory of the VFS path fuzzer, made once per process
 * below $TMPDIR (or /tmp):
 *
 *   <base>/root                       the VFS root
 *   <base>/zil-sentinel-dir/          the sentinel outside the root: a
 *       zil-sentinel-secret           file of secret bytes,
 *       zil-sentinel-sub/             and a directory
 *
 * Links planted in the root for an input point out of it: to <base> and to
 * the sentinel (never higher, so that a fault the fuzzer finds cannot reach
 * other files of the host). Between inputs the root is emptied without
 * following any link, and the sentinel is compared with a snapshot taken
 * when it was made: names, modes, modification times, the secret's bytes.
 */
#ifndef ZIL_FUZZ_VFS_SCRATCH_H
#define ZIL_FUZZ_VFS_SCRATCH_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz/fuzz_input.h"

namespace Fuzz::Vfs_scratch
{

inline constexpr char const *sentinel_dir = "zil-sentinel-dir";
inline constexpr char const *secret_name = "zil-sentinel-secret";
inline constexpr char const *sub_name = "zil-sentinel-sub";
/* what no file of the root holds */
inline constexpr char const secret[] = "zil sentinel secret: outside the VFS root";

/* What must not change: for each path below <base> outside the root. */
struct Status {
	mode_t mode;
	dev_t dev;
	ino_t ino;
	std::int64_t mtime_ns;
	off_t size;
};

using Snapshot = std::map<std::string, Status>;

inline Status status_of(std::string const &path)
{
	struct stat st = {};
	if (::lstat(path.c_str(), &st) != 0)
		return Status{0, 0, 0, -1, -1};
	return Status{st.st_mode, st.st_dev, st.st_ino,
	              std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, st.st_size};
}

inline bool operator==(Status const &a, Status const &b)
{
	return a.mode == b.mode && a.dev == b.dev && a.ino == b.ino && a.mtime_ns == b.mtime_ns &&
	       a.size == b.size;
}

/* Removes everything below the directory descriptor dir, following no
 * link; directories that lost their permissions get them back first. */
inline void empty_dir(int dir)
{
	DIR *d = ::fdopendir(dir);
	if (!d) {
		::close(dir);
		return;
	}
	while (struct dirent *e = ::readdir(d)) {
		if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
			continue;
		struct stat st = {};
		if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			::fchmodat(::dirfd(d), e->d_name, 0700, 0);
			int sub = ::openat(::dirfd(d), e->d_name,
			                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
			if (sub >= 0)
				empty_dir(sub);
			::unlinkat(::dirfd(d), e->d_name, AT_REMOVEDIR);
		} else {
			::unlinkat(::dirfd(d), e->d_name, 0);
		}
	}
	::closedir(d);
}

class Scratch
{
	std::string _base, _root, _sentinel;
	Snapshot _snapshot;

	Snapshot _take() const
	{
		Snapshot s;
		s[_base] = status_of(_base);
		s[_sentinel] = status_of(_sentinel);
		s[_sentinel + "/" + secret_name] = status_of(_sentinel + "/" + secret_name);
		s[_sentinel + "/" + sub_name] = status_of(_sentinel + "/" + sub_name);
		/* and nothing else in <base> or the sentinel */
		for (std::string const &dir : {_base, _sentinel}) {
			DIR *d = ::opendir(dir.c_str());
			if (!d)
				continue;
			while (struct dirent *e = ::readdir(d))
				if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
					s.emplace(dir + "/" + e->d_name, Status{0, 0, 0, 0, 0});
			::closedir(d);
		}
		return s;
	}

public:
	Scratch()
	{
		char const *tmp = std::getenv("TMPDIR");
		std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zil-fuzz-vfs-XXXXXX";
		if (!::mkdtemp(templ.data()))
			Fuzz::fail("no scratch directory");
		_base = templ;
		_root = _base + "/root";
		_sentinel = _base + "/" + sentinel_dir;
		if (::mkdir(_root.c_str(), 0700) || ::mkdir(_sentinel.c_str(), 0755) ||
		    ::mkdir((_sentinel + "/" + sub_name).c_str(), 0755))
			Fuzz::fail("no sentinel");
		int fd = ::open((_sentinel + "/" + secret_name).c_str(),
		                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
		if (fd < 0 || ::write(fd, secret, sizeof secret) != ssize_t(sizeof secret))
			Fuzz::fail("no secret");
		::close(fd);
		_snapshot = _take();
	}

	~Scratch()
	{
		::chmod(_base.c_str(), 0700);
		int fd = ::open(_base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (fd >= 0)
			empty_dir(fd);
		::rmdir(_base.c_str());
	}

	std::string const &base() const { return _base; }
	std::string const &root() const { return _root; }
	std::string const &sentinel() const { return _sentinel; }

	/* Whether host file (dev, ino) is the sentinel or a part of it. */
	bool is_sentinel(dev_t dev, ino_t ino) const
	{
		for (auto const &[path, st] : _snapshot)
			if (path != _base && st.dev == dev && st.ino == ino)
				return true;
		return false;
	}

	/* Whether a listed entry's inode is one of the sentinel's files (the
	 * root and the sentinel share their file system, so an inode names
	 * one file there). */
	bool is_sentinel_inode(ino_t ino) const
	{
		for (auto const &[path, st] : _snapshot)
			if (path != _base && st.ino == ino)
				return true;
		return false;
	}

	/* The root emptied; everything outside it as it was made. */
	void reset()
	{
		::chmod(_root.c_str(), 0700);
		int fd = ::open(_root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (fd < 0)
			Fuzz::fail("the VFS root is gone");
		empty_dir(fd);
	}

	/* Fails when anything outside the root differs from the snapshot. */
	void check_outside() const
	{
		Snapshot const now = _take();
		for (auto const &[path, st] : now) {
			auto it = _snapshot.find(path);
			if (it == _snapshot.end()) {
				std::fprintf(stderr, "made outside the root: %s\n", path.c_str());
				Fuzz::fail("something was made outside the VFS root");
			}
			if (!(it->second == st)) {
				std::fprintf(stderr, "changed outside the root: %s\n", path.c_str());
				Fuzz::fail("something outside the VFS root changed");
			}
		}
		if (now.size() != _snapshot.size())
			Fuzz::fail("something outside the VFS root was removed");
		char buf[sizeof secret] = {};
		int fd = ::open((_sentinel + "/" + secret_name).c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0 || ::read(fd, buf, sizeof buf) != ssize_t(sizeof buf) ||
		    std::memcmp(buf, secret, sizeof buf))
			Fuzz::fail("the secret outside the VFS root changed");
		::close(fd);
	}
};

} // namespace Fuzz::Vfs_scratch

#endif
