#include "host/vfs/vfs_root.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "host/base/descriptor_floor.h"
#include "host/base/settings.h"
#include "host/vfs/vfs_path.h"
#include "orvane/log.h"

namespace Orvane::Host::Vfs
{

namespace
{

constexpr int max_links = 40;

/* A directory on the way to the root. */
struct Step {
	Fd fd; /* O_PATH */
	struct stat st;
	std::string path;
};

/* The outcome of a check: the root, or the errno and, for a refusal, the
 * directory refused and why (empty when a host call failed). */
struct Checked {
	Root_ref root;
	int error;
	std::string dir;
	char const *why;
};

bool open_to_all(struct stat const &st)
{
	return st.st_mode & S_IWOTH;
}

bool trusted_owner(struct stat const &st)
{
	return st.st_uid == 0 || st.st_uid == ::geteuid();
}

std::string child_path(std::string const &parent, std::string const &name)
{
	return parent == "/" ? "/" + name : parent + "/" + name;
}

std::string absolute(std::string const &path)
{
	if (!path.empty() && path[0] == '/')
		return path;
	char cwd[PATH_MAX];
	if (!::getcwd(cwd, sizeof(cwd)))
		return {};
	return std::string(cwd) + "/" + path;
}

Checked failed(int error)
{
	return {nullptr, error, {}, nullptr};
}

Checked refused(std::string const &dir, char const *why)
{
	return {nullptr, EACCES, dir, why};
}

/* Opens the entry 'name' of the directory at the top of the walk without
 * following it, creating a missing directory first. */
int open_entry(Step const &top, std::string const &name, bool last, Fd &out)
{
	for (int attempt = 0; attempt < 3; attempt++) {
		out.reset(::openat(top.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
		if (out.valid() || errno != ENOENT)
			break;
		if (::mkdirat(top.fd.get(), name.c_str(), last ? 0700 : 0755) != 0 &&
		    errno != EEXIST)
			return -1;
	}
	return out.valid() ? 0 : -1;
}

/* Walks from the host's root directory to the VFS root: links on the way
 * are followed as the host would, each directory and link is checked in
 * the directory that holds it. */
Checked check(std::string const &setting)
{
	std::string const path = absolute(setting);
	if (path.empty())
		return failed(errno);

	std::vector<Step> dirs;
	auto start = [&dirs]() {
		dirs.clear();
		Step top{Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), {}, "/"};
		if (!top.fd.valid() || ::fstat(top.fd.get(), &top.st) != 0)
			return false;
		dirs.push_back(std::move(top));
		return true;
	};
	if (!start())
		return failed(errno);
	if (open_to_all(dirs[0].st) && !(dirs[0].st.st_uid == 0 && (dirs[0].st.st_mode & S_ISVTX)))
		return refused("/", "is writable by others");

	std::deque<std::string> todo = components(path);
	int links = 0;
	while (!todo.empty()) {
		std::string const name = todo.front();
		todo.pop_front();
		if (name == ".")
			continue;
		if (name == "..") {
			if (dirs.size() > 1)
				dirs.pop_back();
			continue;
		}
		Step const &top = dirs.back();
		Step next{Fd(), {}, child_path(top.path, name)};
		if (open_entry(top, name, todo.empty(), next.fd) != 0 ||
		    ::fstat(next.fd.get(), &next.st) != 0)
			return failed(errno);

		if (open_to_all(top.st) && !trusted_owner(next.st))
			return refused(next.path, "belongs to another user");
		if (S_ISLNK(next.st.st_mode)) {
			if (++links > max_links)
				return failed(ELOOP);
			char text[PATH_MAX];
			ssize_t const n = ::readlinkat(next.fd.get(), "", text, sizeof(text));
			if (n < 0 || n >= ssize_t(sizeof(text)))
				return failed(n < 0 ? errno : ENAMETOOLONG);
			std::deque<std::string> target =
			        components(std::string(text, std::size_t(n)));
			todo.insert(todo.begin(), target.begin(), target.end());
			if (text[0] == '/' && !start())
				return failed(errno);
			continue;
		}
		if (!S_ISDIR(next.st.st_mode))
			return refused(next.path, "is not a directory of our own");
		if (open_to_all(next.st) && !(next.st.st_uid == 0 && (next.st.st_mode & S_ISVTX)))
			return refused(next.path, "is writable by others");
		dirs.push_back(std::move(next));
	}

	Step const &top = dirs.back();
	bool const below_open = dirs.size() > 1 && open_to_all(dirs[dirs.size() - 2].st);
	bool const ours = top.st.st_uid == ::geteuid() && !(top.st.st_mode & (S_IWGRP | S_IWOTH));
	if (dirs.size() == 1 || (below_open && !ours))
		return refused(top.path, "is not a directory of our own");

	/* kept for the process's life: above the numbers clients hand around */
	Fd fd(above_descriptor_floor(
	        ::openat(top.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
	struct stat st = {};
	if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
		return failed(errno);
	return {std::make_shared<Root const>(std::move(fd), st, setting), 0, {}, nullptr};
}

struct Root_cache {
	std::mutex mutex;
	Root_ref checked;
	std::string refused; /* the last refusal (logged once) */
};

Root_cache &root_cache()
{
	static Root_cache *cache = new Root_cache;
	return *cache;
}

} // namespace

Root_ref root()
{
	std::string path = Settings::vfs_root();
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();

	Root_cache &cache = root_cache();
	std::lock_guard<std::mutex> guard(cache.mutex);
	if (cache.checked && cache.checked->path() == path && cache.checked->kept()) {
		/* the same directory still: the kept descriptor serves */
		struct stat st = {};
		if (::stat(path.c_str(), &st) == 0 && cache.checked->is(st))
			return cache.checked;
	}
	Checked c = check(path);
	if (!c.root) {
		if (c.why) {
			std::string const refusal = path + "\n" + c.dir;
			if (cache.refused != refusal && c.dir == absolute(path))
				error("VFS root '", path, "' ", c.why, ": refused");
			else if (cache.refused != refusal)
				error("VFS root '", path, "': '", c.dir, "' ", c.why, ": refused");
			cache.refused = refusal;
		}
		errno = c.error;
		return nullptr;
	}
	cache.checked = std::move(c.root);
	cache.refused.clear();
	return cache.checked;
}

} // namespace Orvane::Host::Vfs
