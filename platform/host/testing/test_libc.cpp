/*
 * The facade's test API: the ids it reports, the host paths behind VFS
 * paths, device nodes declared over regular files, and the path walk.
 */
#include "host/testing/test_libc.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include "host/base/errno_result.h"
#include "host/libc/id_overrides.h"
#include "host/libc/libc_target.h"
#include "host/vfs/vfs_nodes.h"
#include "host/vfs/vfs_path.h"
#include "host/vfs/vfs_walk.h"

namespace Vfs = Orvane::Host::Vfs;

namespace Orvane::Host::Test_libc
{

// Only the reported id changes, not the process's credentials. The widening cast keeps the largest
// uid_t at 4294967295, distinct from the -1 that clears the override.
void set_euid(uid_t uid)
{
	override_id(Facade_id::EUID, (long long)uid);
}

void clear_euid()
{
	override_id(Facade_id::EUID, -1);
}

void set_uid(uid_t uid)
{
	override_id(Facade_id::UID, (long long)uid);
}

void clear_uid()
{
	override_id(Facade_id::UID, -1);
}

void set_gid(gid_t gid)
{
	override_id(Facade_id::GID, (long long)gid);
}

void clear_gid()
{
	override_id(Facade_id::GID, -1);
}

void reset_ids()
{
	clear_euid();
	clear_uid();
	clear_gid();
}

std::string host_path(std::string const &vfs_path)
{
	Vfs::Resolved r = Vfs::resolve(vfs_path.c_str());
	// A path that resolves to no root gives an empty string, which callers must tell from a real
	// host path.
	return r.root ? r.root->path() + r.normal : std::string();
}

int declare_char_node(std::string const &vfs_path, dev_t dev)
{
	Target t(vfs_path.c_str());
	if (t.path.error)
		return fail_with(t.path.error);
	// The GPU node is served by the plugin and has no file under the root that could be declared.
	if (t.gpu)
		return fail_with(EEXIST);
	Vfs::Location loc;
	struct stat st = {};
	if (t.locate(true, false, loc) != 0 ||
	    ::fstatat(loc.dir, loc.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return -1;
	// The host's own stat is asked, without following a final link: a link is refused, while a
	// file declared earlier still reads as regular and can be given a new number.
	if (!S_ISREG(st.st_mode))
		return fail_with(EINVAL);
	return Vfs::set_node_type(t.root(), st.st_dev, st.st_ino, S_IFCHR, dev);
}

void set_path_walk(bool on)
{
	Vfs::set_walk_only(on);
}

} // namespace Orvane::Host::Test_libc
