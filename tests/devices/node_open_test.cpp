/* Opening nodes by minor: creation as root with its permissions, the
 * answers without root, and the simple opening functions. */
#include <cerrno>
#include <cstring>
#include <string>

#include "core/node_open.h"
#include "devices/devices_fixture.h"

namespace
{

using namespace Zil::Test;

using Node_open = Devices;

TEST_F(Node_open, as_root_creates_the_directory_and_a_node_with_default_mode)
{
	// Puts a device behind minor 0, so that the node made by the call below can be opened and
	// asked for its version.
	devices({{0, {}}});

	EXPECT_EQ(zilAvailable(), 1);

	struct stat dir = status("/dev/kiv");
	EXPECT_TRUE(S_ISDIR(dir.st_mode));
	EXPECT_EQ(dir.st_mode & 07777, 0755u);
	EXPECT_EQ(dir.st_uid, 0u);
	EXPECT_EQ(dir.st_gid, 0u);

	/* Made with mode 0660, which the process's file mode mask limits. */
	mode_t mask = umask(0);
	// The mask can only be read by setting it, so it is put back at once.
	umask(mask);
	struct stat node = status("/dev/kiv/card0");
	EXPECT_TRUE(S_ISCHR(node.st_mode));
	// With a mask of 022, for example, the node ends up with 0640.
	EXPECT_EQ(node.st_mode & 07777, 0660u & ~mask);
	EXPECT_EQ(static_cast<std::uint64_t>(node.st_rdev), 0xE200u);
}

// The first two fields are what the server info reports, the last two what the node must then
// have.
struct Perms_case {
	std::int32_t group;
	std::uint16_t mode;
	gid_t node_group;
	mode_t node_mode;
};

class Node_perms : public Devices, public ::testing::WithParamInterface<Perms_case>
{
};

TEST_P(Node_perms, get_perms_gives_the_group_and_mode_without_execute_bits)
{
	Perms_case c = GetParam();
	info.reset();
	info.emplace(Test_server_info::Perms{c.group, c.mode});
	devices({{0, {}}});

	EXPECT_EQ(zilAvailable(), 1);
	EXPECT_EQ(info->get_perms_calls(), 1u);

	struct stat node = status("/dev/kiv/card0");
	EXPECT_TRUE(S_ISCHR(node.st_mode));
	EXPECT_EQ(node.st_mode & 07777, c.node_mode);
	EXPECT_EQ(node.st_uid, 0u);
	EXPECT_EQ(node.st_gid, c.node_group);
}

// Execute bits are dropped: 0775 becomes 0664. A mode of 0 stands for the default 0660, and a
// negative group becomes group 0.
INSTANTIATE_TEST_SUITE_P(Cases, Node_perms,
                         ::testing::Values(Perms_case{44, 0775, 44, 0664},
                                           Perms_case{7, 0640, 7, 0640},
                                           Perms_case{12, 0, 12, 0660},
                                           Perms_case{-5, 0777, 0, 0666}));

// The node is already there and is not made anew, yet opening it as root still changes its group
// and mode.
TEST_F(Node_open, get_perms_also_applies_to_an_existing_node)
{
	nodes({0});
	info.reset();
	info.emplace(Test_server_info::Perms{21, 0600});

	int fd = zil_open_minor(0, 1, ZIL_NODE_PRIMARY);
	ASSERT_GE(fd, 0);
	orvane_libc_close(fd);

	struct stat node = status("/dev/kiv/card0");
	EXPECT_EQ(node.st_mode & 07777, 0600u);
	EXPECT_EQ(node.st_gid, 21u);
}

TEST_F(Node_open, reports_the_node_name_and_the_open_result)
{
	int fd = zil_open_minor(129, 1, ZIL_NODE_RENDER);
	ASSERT_GE(fd, 0);

	EXPECT_TRUE(info->said("zilOpenDevice: node name is /dev/kiv/renderD129\n"));
	EXPECT_TRUE(info->said("zilOpenDevice: open result is " + std::to_string(fd) + ", (OK)\n"));
	// The minor is in the low byte of the device number: 129 is 0x81, which gives 0xE281.
	EXPECT_EQ(static_cast<std::uint64_t>(status("/dev/kiv/renderD129").st_rdev), 0xE281u);
	orvane_libc_close(fd);
}

TEST_F(Node_open, without_root_a_missing_directory_is_not_created)
{
	root.set_euid(1000);

	// Missing rights have a status of their own, so callers can tell them from an error of the
	// open, which comes as a negative errno.
	EXPECT_EQ(zil_open_minor(0, 1, ZIL_NODE_PRIMARY), ZIL_ERR_NOT_ROOT);
	EXPECT_FALSE(exists("/dev/kiv"));
	EXPECT_EQ(zilAvailable(), 0);
}

TEST_F(Node_open, without_root_a_missing_node_is_not_created)
{
	// The directory exists this time, so it is the node itself that may not be made.
	nodes({});
	root.set_euid(1000);

	EXPECT_EQ(zil_open_minor(3, 1, ZIL_NODE_PRIMARY), ZIL_ERR_NOT_ROOT);
	EXPECT_FALSE(exists("/dev/kiv/card3"));
}

TEST_F(Node_open, without_root_an_existing_node_opens)
{
	nodes({0});
	// Root is needed to make or change nodes, not to open one that is there.
	root.set_euid(1000);

	int fd = zil_open_minor(0, 1, ZIL_NODE_PRIMARY);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 0);
	orvane_libc_close(fd);
}

TEST_F(Node_open, what_cannot_be_opened_at_the_node_path_is_replaced_by_the_node)
{
	nodes({});
	// A directory cannot be opened for reading and writing, and an empty one can be removed, so
	// the node can take its place.
	root.make_dir("/dev/kiv/card2");

	int fd = zil_open_minor(2, 1, ZIL_NODE_PRIMARY);
	ASSERT_GE(fd, 0);
	struct stat node = status("/dev/kiv/card2");
	EXPECT_TRUE(S_ISCHR(node.st_mode));
	EXPECT_EQ(static_cast<std::uint64_t>(node.st_rdev), 0xE202u);
	orvane_libc_close(fd);
}

TEST_F(Node_open, replaced_node_gets_the_reported_perms_again)
{
	nodes({});
	root.make_dir("/dev/kiv/card2");
	info.reset();
	info.emplace(Test_server_info::Perms{21, 0751});

	int fd = zil_open_minor(2, 1, ZIL_NODE_PRIMARY);
	ASSERT_GE(fd, 0);
	orvane_libc_close(fd);

	// The permissions are asked for once and used again for the replacement. Without that second
	// use the new node would lack the reported group 21.
	EXPECT_EQ(info->get_perms_calls(), 1u);
	struct stat node = status("/dev/kiv/card2");
	EXPECT_TRUE(S_ISCHR(node.st_mode));
	// 0751 without its execute bits is 0640.
	EXPECT_EQ(node.st_mode & 07777, 0640u);
	EXPECT_EQ(node.st_uid, 0u);
	EXPECT_EQ(node.st_gid, 21u);
}

TEST_F(Node_open, directory_and_reported_node_modes_hold_whatever_the_file_mode_mask)
{
	info.reset();
	info.emplace(Test_server_info::Perms{3, 0666});
	// This mask would cut the directory to 0700 and the node to 0600 if the modes were only passed
	// on creation.
	mode_t mask = umask(077);
	int fd = zil_open_minor(0, 1, ZIL_NODE_PRIMARY);
	// Restored before the first ASSERT, since a failing one leaves the test and the mask would
	// stay in force for later tests.
	umask(mask);
	ASSERT_GE(fd, 0);
	orvane_libc_close(fd);

	EXPECT_EQ(status("/dev/kiv").st_mode & 07777, 0755u);
	EXPECT_EQ(status("/dev/kiv/card0").st_mode & 07777, 0666u);
}

TEST_F(Node_open, node_that_cannot_be_replaced_fails_with_the_open_error)
{
	nodes({});
	root.make_dir("/dev/kiv/card2");
	// The file inside keeps the directory from being removed, so no node can be put there. The
	// caller gets the error of the open, EISDIR, not that of the failed removal.
	root.make_file("/dev/kiv/card2/busy");

	EXPECT_EQ(zil_open_minor(2, 1, ZIL_NODE_PRIMARY), -EISDIR);
	EXPECT_TRUE(info->said("zilOpenDevice: open result is -1, (" +
	                       std::string(strerror(EISDIR)) + ")\n"));
	EXPECT_TRUE(info->said("zilOpenDevice: Open failed\n"));
}

TEST_F(Node_open, failed_ownership_change_is_reported_and_the_open_goes_on)
{
	// Without /dev the directory cannot be made, so changing its owner fails with ENOENT. That is
	// only reported; the status returned comes from the later open.
	orvane_libc_rmdir("/dev"); /* the device directory cannot be made */

	EXPECT_EQ(zil_open_minor(0, 1, ZIL_NODE_PRIMARY), -ENOENT);
	EXPECT_TRUE(info->said("Failed to change owner or group for file /dev/kiv! " +
	                       std::to_string(ENOENT) + ": " + strerror(ENOENT) + "\n"));
	EXPECT_TRUE(info->said("zilOpenDevice: Open failed\n"));
}

TEST_F(Node_open, without_root_what_cannot_be_opened_stays)
{
	nodes({});
	root.make_dir("/dev/kiv/card2");
	root.set_euid(1000);

	// Without root the replacement is not tried, and the directory must still be there afterwards.
	EXPECT_EQ(zil_open_minor(2, 1, ZIL_NODE_PRIMARY), ZIL_ERR_NOT_ROOT);
	EXPECT_TRUE(S_ISDIR(status("/dev/kiv/card2").st_mode));
}

// A control type, like the unknown type 7, has no node name. The call must fail before it creates
// anything, although the test runs as root.
TEST_F(Node_open, control_nodes_have_no_name)
{
	for (int minor : {0, 1, 64, 100, 127, -1})
		EXPECT_EQ(zilOpenControl(minor), -EINVAL) << minor;
	EXPECT_EQ(zil_open_minor(64, 1, ZIL_NODE_CONTROL), -EINVAL);
	EXPECT_EQ(zil_open_minor(64, 0, 7), -EINVAL);
	EXPECT_FALSE(exists("/dev/kiv"));
}

TEST_F(Node_open, open_render_opens_an_existing_node_and_creates_none)
{
	nodes({128});

	int fd = zilOpenRender(128);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 128);
	orvane_libc_close(fd);

	// The test runs as root, so the node is missing because this function does not create it, not
	// for lack of rights.
	EXPECT_EQ(zilOpenRender(129), -ENOENT);
	EXPECT_FALSE(exists("/dev/kiv/renderD129"));
}

TEST_F(Node_open, available_needs_a_version_and_closes_its_descriptor)
{
	nodes({0});
	// The node opens, but a device that cannot answer the version request does not count as
	// available.
	dev.fail(ZIL_IOCTL_VERSION, ENODEV);
	EXPECT_EQ(zilAvailable(), 0);

	devices({{0, {}}});
	EXPECT_EQ(zilAvailable(), 1);
	// The descriptor is taken from the recorded request, since zilAvailable does not hand it out.
	int fd = dev.requests_of(ZIL_IOCTL_VERSION).back().fd;
	EXPECT_FALSE(is_open(fd));
}

TEST_F(Node_open, open_without_name_and_bus_id_touches_nothing)
{
	EXPECT_EQ(zilOpenWithType(nullptr, nullptr, ZIL_NODE_PRIMARY), -1);
	EXPECT_EQ(zilOpen(nullptr, nullptr), -1);
	EXPECT_FALSE(exists("/dev/kiv"));
	EXPECT_TRUE(dev.requests().empty());
}

// Device 0 would answer an open by name. The empty request list shows that a failed open by bus id
// does not fall back to the name.
TEST_F(Node_open, bus_id_with_a_control_type_fails_without_trying_the_name)
{
	devices({{0, {}}});
	EXPECT_EQ(zilOpenWithType("i915", "pci:0000:00:02.0", ZIL_NODE_CONTROL), -1);
	EXPECT_FALSE(exists("/dev/kiv"));
	EXPECT_TRUE(dev.requests().empty());
}

TEST_F(Node_open, module_that_fails_to_load_ends_the_open)
{
	info.reset();
	info.emplace(std::nullopt, 0);
	// Without root, /dev/kiv cannot be created, so zilAvailable gives 0 and zilOpen turns to
	// loading the module.
	root.set_euid(1000); /* no device available */

	EXPECT_EQ(zilOpen("i915", nullptr), -1);
	// The module is listed although it failed to load, so the list holds attempts.
	EXPECT_EQ(info->modules_loaded(), std::vector<std::string>{"i915"});
	EXPECT_TRUE(info->said("[zil] failed to load kernel module \"i915\"\n"));
}

TEST_F(Node_open, module_is_not_loaded_when_a_device_is_available)
{
	info.reset();
	// Loading would fail here as in the test before, so an open that tried it could not succeed.
	info.emplace(std::nullopt, 0);
	devices({{0, {}}});

	int fd = zilOpen("i915", nullptr);
	EXPECT_GE(fd, 0);
	EXPECT_TRUE(info->modules_loaded().empty());
	zilClose(fd);
}

} // namespace
