/* A scratch directory for VFS tests, removed with all it holds. */
#ifndef TESTS_PLATFORM_VFS_SCRATCH_H
#define TESTS_PLATFORM_VFS_SCRATCH_H

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Vfs_test
{

// Creates a uniquely named directory, lets tests place entries in it by relative path, and deletes
// the whole tree when the object is destroyed. The walk in remove_tree hands each entry to this
// callback; a nonzero result ends the walk, so the first entry that cannot be removed leaves the
// rest in place.
inline int remove_entry(char const *path, struct stat const *, int, struct FTW *)
{
	return ::remove(path);
}

// FTW_DEPTH visits a directory's contents before the directory itself, which must be empty to be
// removed; FTW_PHYS keeps the walk from following links out of the tree.
inline void remove_tree(std::string const &path)
{
	::nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

struct Scratch {
	std::string dir;

	Scratch()
	{
		char const *tmp = std::getenv("TMPDIR");
		// An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, hence the writable
		// string.
		std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vfs-XXXXXX";
		if (!::mkdtemp(pattern.data()))
			throw std::runtime_error("mkdtemp failed");
		dir = pattern;
	}
	~Scratch() { remove_tree(dir); }

	std::string at(std::string const &rel) const { return dir + "/" + rel; }

	/* a host directory with exactly this mode */
	void make_dir(std::string const &rel, mode_t mode) const
	{
		// The umask can clear bits of the mode given to mkdir, so chmod sets the exact one.
		if (::mkdir(at(rel).c_str(), 0700) != 0 || ::chmod(at(rel).c_str(), mode) != 0)
			throw std::runtime_error("cannot make " + at(rel));
	}

	void make_file(std::string const &rel, std::string const &text, mode_t mode = 0600) const
	{
		int fd = ::open(at(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
		if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
			throw std::runtime_error("cannot make " + at(rel));
		::close(fd);
		::chmod(at(rel).c_str(), mode);
	}

	void make_link(std::string const &rel, std::string const &target) const
	{
		if (::symlink(target.c_str(), at(rel).c_str()) != 0)
			throw std::runtime_error("cannot make " + at(rel));
	}

	bool exists(std::string const &rel) const
	{
		struct stat st = {};
		// lstat does not follow links, so a dangling link exists too.
		return ::lstat(at(rel).c_str(), &st) == 0;
	}
};

} // namespace Vfs_test

#endif
