/*
 * The facade's directory calls. Listings show the VFS as it is: device
 * nodes with their type, "gpu" in "/dev" while the plugin offers it, and
 * nothing of the VFS's own bookkeeping.
 */
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/errno_result.h"
#include "host/vfs/gpu_node.h"
#include "host/libc/libc_guard.h"
#include "host/libc/libc_target.h"
#include "host/vfs/vfs_nodes.h"
#include "host/vfs/vfs_path.h"
#include "host/vfs/vfs_walk.h"
#include "orvane/libc.h"

namespace Vfs = Orvane::Host::Vfs;

// An open listing. It has no destructor that closes dir; orvane_libc_closedir does that. read_dir
// returns a pointer to entry, so a result holds only until the next read of the same listing.
struct orvane_libc_dir {
	DIR *dir = nullptr;
	Vfs::Root_ref root;
	bool is_root = false;     /* the VFS root: hides the node table */
	bool is_dev = false;      /* "/dev": shows the GPU node */
	bool gpu_pending = false; /* the GPU node is still to be listed */
	struct dirent entry = {};
};

using Orvane::Host::fail_with;
using Orvane::Host::libc_guarded;
using Orvane::Host::Target;

namespace
{

void set_entry(struct dirent &out, struct dirent const &in)
{
	out.d_ino = in.d_ino;
	out.d_off = in.d_off;
	// The size of this full copy, not the length of the host's record.
	out.d_reclen = sizeof(out);
	out.d_type = in.d_type;
	std::strncpy(out.d_name, in.d_name, sizeof(out.d_name) - 1);
	out.d_name[sizeof(out.d_name) - 1] = 0;
}

orvane_libc_dir *open_dir(char const *path)
{
	Vfs::Resolved r = Vfs::resolve(path);
	// Asked before r.error, so the node's own answer takes precedence over any error from
	// resolving the path.
	if (Vfs::is_gpu_node(r.normal)) {
		errno = Orvane::Host::gpu_node_offered() ? ENOTDIR : ENOENT;
		return nullptr;
	}
	if (r.error) {
		errno = r.error;
		return nullptr;
	}
	auto d = std::make_unique<orvane_libc_dir>();
	// The owner closes the descriptor on each early return below.
	Vfs::Fd fd(Vfs::open_beneath(*r.root, r.normal, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	struct stat st = {};
	if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
		return nullptr;
	d->dir = ::fdopendir(fd.get());
	if (!d->dir)
		return nullptr;
	// fdopendir has taken the descriptor over and closedir will close it; without the release it
	// would be closed twice.
	fd.release();
	// Moved only after open_beneath has used it. The listing keeps the root because read_dir needs
	// it for apply_node.
	d->root = std::move(r.root);
	// Judged by the stat of the opened directory, not by the text of the path.
	d->is_root = d->root->is(st);
	d->is_dev = r.normal == "/dev" || r.normal == "/dev/";
	d->gpu_pending = d->is_dev && Orvane::Host::gpu_node_offered();
	return d.release();
}

struct dirent *read_dir(orvane_libc_dir *d)
{
	for (;;) {
		struct dirent *e = ::readdir(d->dir);
		if (!e)
			break;
		if (d->is_root && std::strcmp(e->d_name, Vfs::node_table_name) == 0)
			continue;
		if (d->is_dev && std::strcmp(e->d_name, "gpu") == 0) {
			/* the plugin's node stands in front of any host file */
			if (!d->gpu_pending)
				continue;
			// Listed in the host file's place, so the step after the loop must not add it again.
			d->gpu_pending = false;
			set_entry(d->entry, *e);
			d->entry.d_type = DT_CHR;
			return &d->entry;
		}
		set_entry(d->entry, *e);
		// A device node of the VFS is a regular file on the host, so only these types can hide
		// one. DT_UNKNOWN stays as it is unless the node turns out to be a device.
		if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN) {
			struct stat st = {};
			// Callers tell the end of a listing from an error by errno, so a failed lookup here
			// must not leave its mark.
			int const saved = errno;
			if (::fstatat(::dirfd(d->dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
				Vfs::apply_node(*d->root, st);
				if (S_ISCHR(st.st_mode))
					d->entry.d_type = DT_CHR;
				else if (S_ISBLK(st.st_mode))
					d->entry.d_type = DT_BLK;
			}
			errno = saved;
		}
		return &d->entry;
	}
	// The host directory had no "gpu" entry of its own: the node is made up here, once, as the
	// last entry.
	if (d->gpu_pending) {
		d->gpu_pending = false;
		struct dirent gpu = {};
		std::strcpy(gpu.d_name, "gpu");
		gpu.d_type = DT_CHR;
		// The same inode number that gpu_node_stat reports.
		gpu.d_ino = 1;
		set_entry(d->entry, gpu);
		return &d->entry;
	}
	return nullptr;
}

} // namespace

extern "C" {

int orvane_libc_mkdir(const char *path, mode_t mode)
{
	return libc_guarded(-1, [&] {
		Target const t(path);
		// Making "/dev/gpu" fails with EEXIST while the plugin offers the node, and with EACCES
		// otherwise.
		if (int const err = t.refusal(EEXIST, EACCES))
			return fail_with(err);
		Vfs::Location loc;
		if (t.locate(false, true, loc) != 0)
			return -1;
		return ::mkdirat(loc.dir, loc.name.c_str(), mode);
	});
}

int orvane_libc_rmdir(const char *path)
{
	return libc_guarded(-1, [&] {
		Target const t(path);
		if (int const err = t.refusal(ENOTDIR, ENOENT))
			return fail_with(err);
		// Answered before locate(), since the root has no name in a parent directory to remove.
		if (t.path.normal == "/")
			return fail_with(EBUSY);
		Vfs::Location loc;
		if (t.locate(false, false, loc) != 0)
			return -1;
		return ::unlinkat(loc.dir, loc.name.c_str(), AT_REMOVEDIR);
	});
}

orvane_libc_dir *orvane_libc_opendir(const char *path)
{
	return libc_guarded(static_cast<orvane_libc_dir *>(nullptr),
	                    [&] { return open_dir(path); });
}

struct dirent *orvane_libc_readdir(orvane_libc_dir *d)
{
	if (!d) {
		errno = EBADF;
		return nullptr;
	}
	return libc_guarded(static_cast<struct dirent *>(nullptr), [&] { return read_dir(d); });
}

int orvane_libc_closedir(orvane_libc_dir *d)
{
	if (!d)
		return fail_with(EBADF);
	int const result = ::closedir(d->dir);
	// Kept across the delete, which may change errno. The listing is freed even when closedir
	// fails, so d must not be used again either way.
	int const saved = errno;
	delete d;
	errno = saved;
	return result;
}

} // extern "C"
