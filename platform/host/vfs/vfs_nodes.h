/*
 * The VFS's own record of device nodes and ownership. A device node of the
 * VFS is a regular host file that the record marks with its type and device
 * number; ownership that the VFS keeps for the emulated root user lives
 * there too. Entries are keyed by the host file's device and inode and kept
 * in a small table file in the VFS root, locked for each access, so that
 * every process with the same root sees them. Functions that read or
 * write the table may raise std::bad_alloc.
 */
#ifndef ORVANE_HOST_VFS_NODES_H
#define ORVANE_HOST_VFS_NODES_H

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "host/vfs/vfs_root.h"

namespace Orvane::Host::Vfs
{

struct Node_entry {
	dev_t dev;
	ino_t ino;
	mode_t type; /* S_IFCHR, S_IFBLK, or 0 when only the owner is kept */
	dev_t rdev;
	bool has_owner;
	uid_t uid;
	gid_t gid;
};

/* The entry of a host file; false when there is none. */
bool find_node(Root const &root, dev_t dev, ino_t ino, Node_entry &out);

/* Marks the host file as a device node (replacing what was known). */
int set_node_type(Root const &root, dev_t dev, ino_t ino, mode_t type, dev_t rdev);

/* Keeps the owner of the host file; -1 leaves a part as it is. */
int set_node_owner(Root const &root, struct stat const &st, uid_t uid, gid_t gid);

/* Forgets the host file (it was removed or made anew). */
void forget_node(Root const &root, dev_t dev, ino_t ino);

/* Applies the entry of the file to its status, as the VFS reports it. */
void apply_node(Root const &root, struct stat &st);

} // namespace Orvane::Host::Vfs

#endif
