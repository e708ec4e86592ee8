/*
 * Cleans a VFS path as text and pairs it with the root to walk it from. resolve() is the entry: it
 * turns away null, empty and overlong paths, then calls normal(), which splits with components()
 * and drops the dots, and asks root() last.
 */
#include "host/vfs/vfs_path.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace Orvane::Host::Vfs
{

std::deque<std::string> components(std::string const &path)
{
	std::deque<std::string> parts;
	std::size_t pos = 0;
	while (pos < path.size()) {
		std::size_t end = path.find('/', pos);
		if (end == std::string::npos)
			end = path.size();
		// Doubled, leading and trailing slashes give empty pieces, which are skipped here.
		if (end > pos)
			parts.push_back(path.substr(pos, end - pos));
		pos = end + 1;
	}
	return parts;
}

std::string normal(char const *path)
{
	std::string const text(path);
	std::vector<std::string> parts;
	for (std::string &part : components(text)) {
		if (part == "..") {
			// At the top there is nothing to pop: "/../a" gives "/a".
			if (!parts.empty())
				parts.pop_back();
		} else if (part != ".") {
			parts.push_back(std::move(part));
		}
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

Resolved resolve(char const *path)
{
	if (!path)
		return {nullptr, {}, EFAULT};
	if (!*path)
		return {nullptr, {}, ENOENT};
	/* as the C library: a path and its NUL must fit in PATH_MAX */
	if (std::strlen(path) >= PATH_MAX)
		return {nullptr, {}, ENAMETOOLONG};
	std::string n = normal(path);
	Root_ref r = root();
	if (!r)
		return {nullptr, std::move(n), errno ? errno : EACCES};
	return {std::move(r), std::move(n), 0};
}

} // namespace Orvane::Host::Vfs
