/*
 * A temporary VFS root of the test's own: a fresh host directory (with its
 * "dev" directory) that the C library facade uses as the VFS root while the
 * object lives. Removed with everything in it afterwards.
 */
#ifndef ZIL_TEST_DEVICES_VFS_ROOT_H
#define ZIL_TEST_DEVICES_VFS_ROOT_H

#include <cstdint>
#include <string>

namespace Zil::Test
{

class Temp_vfs_root
{
public:
	Temp_vfs_root();
	~Temp_vfs_root();
	Temp_vfs_root(Temp_vfs_root const &) = delete;
	Temp_vfs_root &operator=(Temp_vfs_root const &) = delete;

	/* The host directory. */
	std::string const &dir() const { return _dir; }

	/* The host path of a VFS path ("/dev/kiv/card0"). */
	std::string host(std::string const &vfs_path) const { return _dir + vfs_path; }

	/* Makes an empty regular file at the VFS path. */
	void make_file(std::string const &vfs_path) const;

	/* Makes the VFS directory (with mode 0755). */
	void make_dir(std::string const &vfs_path) const;

	/* Makes a character device node with the device number (mode 0660), as
	 * root. */
	void make_node(std::string const &vfs_path, std::uint64_t dev) const;

	/* Lets the regular file at the VFS path stand as a character device
	 * node with the device number. */
	void declare_node(std::string const &vfs_path, std::uint64_t dev) const;

	/* The effective user id that the facade reports from now on; the
	 * destructor returns to root. */
	void set_euid(unsigned uid) const;

private:
	std::string _dir;
};

} // namespace Zil::Test

#endif
