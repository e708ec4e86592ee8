/*
 * Builds a throwaway directory and points the C library facade at it. Files and directories are
 * made with host calls on host() paths, while nodes go through the facade with VFS paths. The user
 * id that is switched is the facade's, not that of the process.
 */
#include "devices/vfs_root.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "host/base/settings.h"
#include "host/testing/test_libc.h"
#include "orvane/libc.h"

namespace Zil::Test
{

Temp_vfs_root::Temp_vfs_root()
{
	char const *tmp = std::getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zil-devices-XXXXXX";
	// mkdtemp writes the final name into its argument, so it needs a writable, terminated copy.
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (!mkdtemp(name.data()))
		throw std::runtime_error("mkdtemp failed");
	// Set before make_dir, which puts it in front of the path.
	_dir = name.data();
	make_dir("/dev");
	Orvane::Host::Settings::set_vfs_root(_dir);
	Orvane::Host::Test_libc::set_euid(0);
}

static int remove_entry(char const *path, struct stat const *, int, struct FTW *)
{
	return ::remove(path);
}

Temp_vfs_root::~Temp_vfs_root()
{
	Orvane::Host::Test_libc::reset_ids();
	Orvane::Host::Settings::reset();
	// FTW_DEPTH visits a directory after its contents, since remove takes only empty ones;
	// FTW_PHYS keeps the walk from following links out of the tree.
	nftw(_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void Temp_vfs_root::make_file(std::string const &vfs_path) const
{
	int fd = ::open(host(vfs_path).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
	if (fd < 0)
		throw std::runtime_error("cannot create " + host(vfs_path));
	::close(fd);
}

void Temp_vfs_root::make_dir(std::string const &vfs_path) const
{
	// Parents are not made, and an existing directory is an error, so nested paths need one call
	// per level, outermost first.
	if (::mkdir(host(vfs_path).c_str(), 0755) != 0)
		throw std::runtime_error("cannot create " + host(vfs_path));
}

void Temp_vfs_root::make_node(std::string const &vfs_path, std::uint64_t dev) const
{
	/* Nodes are made by root, whoever the test is. */
	uid_t euid = orvane_libc_geteuid();
	Orvane::Host::Test_libc::set_euid(0);
	int made = orvane_libc_mknod(vfs_path.c_str(), S_IFCHR | 0660, static_cast<dev_t>(dev));
	// Restored before the check, so that a throw does not leave the test running as root.
	Orvane::Host::Test_libc::set_euid(euid);
	if (made != 0)
		throw std::runtime_error("cannot make the node " + vfs_path);
}

void Temp_vfs_root::declare_node(std::string const &vfs_path, std::uint64_t dev) const
{
	if (Orvane::Host::Test_libc::declare_char_node(vfs_path, static_cast<dev_t>(dev)) != 0)
		throw std::runtime_error("cannot declare the node " + vfs_path);
}

void Temp_vfs_root::set_euid(unsigned uid) const
{
	Orvane::Host::Test_libc::set_euid(uid);
}

} // namespace Zil::Test
