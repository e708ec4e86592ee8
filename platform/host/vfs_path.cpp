/*
 * Maps a VFS path to a host path by text. resolve() normalises the path, answers ENOENT for the
 * node table's name, and prefixes the directory from root(), which creates and checks that
 * directory under a mutex and remembers the last one accepted. A later call for the same setting
 * skips creation and checks while the path still exists. Failures of root() travel as an empty
 * string with errno set.
 */
#include "platform/host/vfs_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/host/settings.h"
#include "platform/log.h"

namespace Orvane::Host::Vfs
{

std::string normal(char const *path)
{
	std::vector<std::string> parts;
	std::string part;
	std::string const text(path);
	// Runs one step past the end, so that the last component is handled without a closing slash:
	// "/a/../b" gives "/b".
	for (std::size_t i = 0; i <= text.size(); i++) {
		if (i < text.size() && text[i] != '/') {
			part.push_back(text[i]);
			continue;
		}
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		part.clear();
	}
	std::string out;
	for (std::string const &p : parts)
		out += "/" + p;
	if (out.empty() || (!text.empty() && text.back() == '/'))
		out += "/";
	return out;
}

bool is_gpu_node(std::string const &normal_path)
{
	return normal_path == "/dev/gpu";
}

namespace
{

/* mkdir -p; the last component with 'mode'. */
int make_dirs(std::string const &path, mode_t mode)
{
	// Starts at 1 to pass over a leading slash: "/a/b" makes "/a" with 0755, then "/a/b" with the
	// given mode.
	for (std::size_t i = 1; i <= path.size(); i++) {
		if (i < path.size() && path[i] != '/')
			continue;
		std::string const prefix = path.substr(0, i);
		if (::mkdir(prefix.c_str(), i == path.size() ? mode : 0755) != 0 && errno != EEXIST)
			return -1;
	}
	return 0;
}

std::string parent_of(std::string const &path)
{
	std::size_t const slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

/* Below a directory that anyone may write to (like /tmp), someone else
 * could have made the root first: then it must be a directory of ours. */
bool safe_root(std::string const &root)
{
	struct stat parent = {};
	if (::stat(parent_of(root).c_str(), &parent) != 0)
		return true;
	if (!(parent.st_mode & S_IWOTH))
		return true;
	struct stat st = {};
	if (::lstat(root.c_str(), &st) != 0)
		return false;
	// lstat keeps a link from passing as the directory it points to.
	return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
	       !(st.st_mode & (S_IWGRP | S_IWOTH));
}

struct Root_cache {
	std::mutex mutex;
	std::string checked; /* the root that was made and checked */
	std::string refused; /* a root that was refused (logged once) */
};

Root_cache &root_cache()
{
	// Never deleted, so it can still be used while static objects are destroyed.
	static Root_cache *cache = new Root_cache;
	return *cache;
}

} // namespace

std::string root()
{
	std::string root = Settings::vfs_root();
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();

	Root_cache &cache = root_cache();
	std::lock_guard<std::mutex> guard(cache.mutex);
	if (root == cache.checked) {
		/* it may have been removed meanwhile (a test's directory) */
		struct stat st = {};
		if (::lstat(root.c_str(), &st) == 0)
			return root;
	}
	if (make_dirs(root, 0700) != 0)
		return {};
	char real[PATH_MAX];
	// realpath follows links, so a root that is a link to "/" is refused too.
	bool const whole_host = !::realpath(root.c_str(), real) || std::string(real) == "/";
	if (whole_host || !safe_root(root)) {
		if (cache.refused != root)
			error("VFS root '", root.c_str(),
			      "' is not a directory of our own: refused");
		cache.refused = root;
		errno = EACCES;
		return {};
	}
	cache.checked = root;
	return root;
}

Resolved resolve(char const *path)
{
	if (!path)
		return {{}, {}, {}, EFAULT};
	if (!*path)
		return {{}, {}, {}, ENOENT};
	std::string n = normal(path);
	if (n == std::string("/") + node_table_name)
		return {{}, n, {}, ENOENT};
	std::string const r = root();
	if (r.empty())
		return {{}, n, {}, errno ? errno : EACCES};
	// r has no trailing slash and n starts with one: "/srv/v" and "/dev/" join to "/srv/v/dev/".
	return {r + n, n, r, 0};
}

} // namespace Orvane::Host::Vfs
