/*
 * Resolution of VFS paths beneath the kept root directory. Host calls are
 * made relative to descriptors, never on host path texts. Symbolic links
 * inside the VFS resolve inside it: an absolute link starts at the VFS
 * root and ".." stops there, as if the root were the host's root. Where
 * the kernel offers openat2, opening uses it (RESOLVE_IN_ROOT); everything
 * else, and opening on kernels without it, walks the path one component at
 * a time without following links on the host's side, holding one
 * descriptor at a time whatever the number of components.
 */
#ifndef ORVANE_HOST_VFS_WALK_H
#define ORVANE_HOST_VFS_WALK_H

#include <string>
#include <sys/stat.h>

#include "host/vfs/vfs_fd.h"
#include "host/vfs/vfs_root.h"

namespace Orvane::Host::Vfs
{

/* Where a path leads: the directory that holds its last component, and
 * that component's name ("." when the path leads to a directory as such);
 * the name is no link unless the lookup did not follow one. */
struct Location {
	int dir = -1;
	std::string name;
	Fd held; /* the descriptor of dir, unless dir is the root's */
};

/*
 * Looks a VFS path (normal form) up beneath the root. With follow, a link
 * in the last component is resolved too. The last component need not
 * exist. The node table does not exist: ENOENT, or EACCES for an attempt
 * to create it (create). 0, or -1 with errno.
 */
int locate(Root const &root, std::string const &normal, bool follow, bool create, Location &out);

/* Opens an existing file beneath the root as openat does (no O_CREAT);
 * O_TRUNC empties a regular file opened for writing once it is known not
 * to be the node table. The descriptor, or -1 with errno. */
int open_beneath(Root const &root, std::string const &normal, int flags);

/* Whether the status is the one of the node table of the root. */
bool is_node_table(Root const &root, struct stat const &st);

/* Test seam: resolve by the walk even where openat2 is offered. */
void set_walk_only(bool on);

} // namespace Orvane::Host::Vfs

#endif
