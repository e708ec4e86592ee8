/*
 * The path of a facade file call: resolved beneath the kept VFS root, or
 * the GPU node that the plugin serves.
 */
#ifndef PLATFORM_HOST_LIBC_TARGET_H
#define PLATFORM_HOST_LIBC_TARGET_H

#include "host/vfs/gpu_node.h"
#include "host/vfs/vfs_path.h"
#include "host/vfs/vfs_walk.h"

namespace Orvane::Host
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

	Vfs::Root const &root() const { return *path.root; }

	int locate(bool follow, bool create, Vfs::Location &out) const
	{
		return Vfs::locate(root(), path.normal, follow, create, out);
	}

	/* The errno of a call that names no VFS file: the path's own error;
	 * for the GPU node 'offered' while the plugin offers it, else
	 * 'absent'. 0 when the call goes on to the VFS. */
	int refusal(int offered, int absent) const
	{
		if (path.error)
			return path.error;
		if (gpu)
			return gpu_node_offered() ? offered : absent;
		return 0;
	}
};

} // namespace Orvane::Host

#endif
