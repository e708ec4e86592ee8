/*
 * Fixture of the device tests: a temporary VFS root, the fake device
 * scripted as the devices behind the nodes, and a test server info that
 * collects the messages. Starts as root.
 */
#ifndef ZIL_TEST_DEVICES_FIXTURE_H
#define ZIL_TEST_DEVICES_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "devices/node_script.h"
#include "devices/server_info.h"
#include "devices/vfs_root.h"
#include "orvane/libc.h"
#include "support/fake_device.h"
#include "zil.h"

namespace Zil::Test
{

/* Device number of a minor of the node scheme. */
inline std::uint64_t minor_dev(unsigned minor)
{
	return static_cast<std::uint64_t>(orvane_libc_makedev(ZIL_MAJOR, minor));
}

class Devices : public ::testing::Test
{
protected:
	Temp_vfs_root root;
	Fake_device dev;
	std::optional<Test_server_info> info{std::in_place};

	/* Scripts the devices behind the minors. */
	void devices(std::map<unsigned, Scripted_device> minors) { script_nodes(dev, minors); }

	/* Makes /dev/kiv with the nodes of the minors (name by type). */
	void nodes(std::initializer_list<unsigned> minors)
	{
		struct stat st;
		if (orvane_libc_stat(ZIL_DIR_NAME, &st) != 0)
			root.make_dir(ZIL_DIR_NAME);
		for (unsigned minor : minors)
			root.make_node(node_path(minor), minor_dev(minor));
	}

	static std::string node_path(unsigned minor)
	{
		return minor >= 128 ? "/dev/kiv/renderD" + std::to_string(minor)
		                    : "/dev/kiv/card" + std::to_string(minor);
	}

	/* The facade's status of a VFS path; fails the test when absent. */
	static struct stat status(std::string const &path)
	{
		struct stat st {
		};
		EXPECT_EQ(orvane_libc_stat(path.c_str(), &st), 0) << path;
		return st;
	}

	static bool exists(std::string const &path)
	{
		struct stat st;
		return orvane_libc_stat(path.c_str(), &st) == 0;
	}

	static bool is_open(int fd)
	{
		struct stat st;
		return fd >= 0 && orvane_libc_fstat(fd, &st) == 0;
	}
};

} // namespace Zil::Test

#endif
