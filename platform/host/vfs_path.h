/*
 * Paths of the host VFS: a VFS path becomes a host path under the VFS root
 * directory. Components are resolved as text, so ".." never leads above
 * the root; relative paths start at the root.
 */
#ifndef ORVANE_HOST_VFS_PATH_H
#define ORVANE_HOST_VFS_PATH_H

#include <string>

namespace Orvane::Host::Vfs
{

/* The VFS path in normal form: "/" and the components joined by "/", with
 * a trailing "/" kept when the path had one ("/dev/kiv", "/dev/"). */
std::string normal(char const *path);

/* Whether the normal form names the GPU node "/dev/gpu". */
bool is_gpu_node(std::string const &normal_path);

/* The name of the VFS's own table of device nodes in the root directory;
 * the VFS does not show it. */
constexpr char const *node_table_name = ".orvane-nodes";

struct Resolved {
	std::string host;   /* host path */
	std::string normal; /* VFS path in normal form */
	std::string root;   /* host directory of the VFS root */
	int error;          /* 0, or the errno that the path gives */
};

/*
 * Resolves a path against the VFS root, creating the root on first use.
 * error is EFAULT for a null path, ENOENT for an empty one or the node
 * table, EACCES for a root that is not safe to use (the host's own root
 * directory, or below a directory that anyone may write to a root that is
 * not a directory of our own), or the errno of a failed creation of the
 * root.
 */
Resolved resolve(char const *path);

/* The host directory of the VFS root, created on first use; empty with
 * errno set when it cannot be used. */
std::string root();

} // namespace Orvane::Host::Vfs

#endif
