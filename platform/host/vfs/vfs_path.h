/*
 * Paths of the host VFS. A VFS path is first brought into normal form as
 * text, so ".." never leads above the root and relative paths start at the
 * root; it is then resolved beneath the kept root directory (vfs_walk.h).
 */
#ifndef ORVANE_HOST_VFS_PATH_H
#define ORVANE_HOST_VFS_PATH_H

#include <deque>
#include <string>

#include "host/vfs/vfs_root.h"

namespace Orvane::Host::Vfs
{

/* The VFS path in normal form: "/" and the components joined by "/", with
 * a trailing "/" kept when the path had one ("/dev/kiv", "/dev/"). */
std::string normal(char const *path);

/* The non-empty components of a path, in order ("." and ".." included). */
std::deque<std::string> components(std::string const &path);

/* Whether the normal form names the GPU node "/dev/gpu". */
bool is_gpu_node(std::string const &normal_path);

/* The name of the VFS's own table of device nodes in the root directory;
 * the VFS does not show it: no path leads to it. */
constexpr char const *node_table_name = ".orvane-nodes";

struct Resolved {
	Root_ref root;      /* the checked root */
	std::string normal; /* VFS path in normal form */
	int error;          /* 0, or the errno that the path gives */
};

/*
 * The normal form of a path and the root to resolve it beneath, creating
 * the root on first use. error is EFAULT for a null path, ENOENT for an
 * empty one, ENAMETOOLONG for one of PATH_MAX bytes or more, EACCES for a root that is not safe to use (vfs_root.h), or
 * the errno of a failed creation of the root.
 */
Resolved resolve(char const *path);

} // namespace Orvane::Host::Vfs

#endif
