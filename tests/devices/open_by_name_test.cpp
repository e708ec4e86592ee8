/* Opening devices by the module name their version reports. */
#include <cerrno>

#include "devices/devices_fixture.h"

namespace
{

using namespace Zil::Test;

class Open_by_name : public Devices
{
protected:
	void SetUp() override
	{
		/* Only nodes made by the test exist; every other minor fails. */
		nodes({});
		root.set_euid(1000);
	}
};

TEST_F(Open_by_name, opens_the_node_whose_version_names_the_module)
{
	// declare_node works on a regular file, so the file has to be there first.
	root.make_file("/dev/kiv/card0");
	root.declare_node("/dev/kiv/card0", minor_dev(0));
	devices({{0, {"i915", ""}}});

	int fd = zilOpen("i915", nullptr);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 0);
	EXPECT_TRUE(info->said("zilGetBusid returned ''\n"));
	zilClose(fd);
}

TEST_F(Open_by_name, skips_a_device_whose_bus_id_is_set_and_closes_it)
{
	nodes({0, 1});
	// Both devices have the right name, so the bus id alone rules out minor 0: the name search
	// leaves devices with an id to the search by bus id.
	devices({{0, {"i915", "pci:0000:00:02.0"}}, {1, {"i915", ""}}});

	int fd = zilOpen("i915", nullptr);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 1);
	EXPECT_TRUE(info->said("zilGetBusid returned 'pci:0000:00:02.0'\n"));

	int skipped = dev.requests_of(ZIL_IOCTL_VERSION).front().fd;
	/* The skipped descriptor was closed before the next one was opened. */
	EXPECT_EQ(skipped, fd);
	zilClose(fd);
}

TEST_F(Open_by_name, a_device_without_bus_id_is_taken)
{
	nodes({0});
	devices({{0, {"i915", ""}}});
	// A failed id request counts as no bus id, just as an empty one does; only the message
	// differs, 'NULL' instead of ''.
	dev.fail(ZIL_IOCTL_GET_UNIQUE, EINVAL);

	int fd = zilOpen("i915", nullptr);
	ASSERT_GE(fd, 0);
	EXPECT_TRUE(info->said("zilGetBusid returned 'NULL'\n"));
	zilClose(fd);
}

TEST_F(Open_by_name, the_name_must_match_exactly)
{
	nodes({0, 1});
	devices({{0, {"amdgpu", ""}}, {1, {"I915", ""}}});

	EXPECT_EQ(zilOpen("i915", nullptr), -1);
	EXPECT_EQ(zilOpen("i91", nullptr), -1);
	// Case and prefix both count: neither "I915" nor "i91" fits. The name is compared first, so no
	// bus id is asked for.
	EXPECT_EQ(dev.count(ZIL_IOCTL_GET_UNIQUE), 0u);
}

TEST_F(Open_by_name, render_nodes_are_searched_from_minor128)
{
	nodes({0, 130});
	// Minors 128 and 129 have no node, so the search must go on past them, and minor 0 must not be
	// taken despite its name.
	devices({{0, {"i915", ""}}, {130, {"i915", ""}}});

	int fd = zilOpenWithType("i915", nullptr, ZIL_NODE_RENDER);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 130);
	zilClose(fd);
}

TEST_F(Open_by_name, a_device_without_version_is_passed_over)
{
	nodes({0, 1});
	devices({{1, {"i915", ""}}}); /* minor 0 answers no version */

	int fd = zilOpen("i915", nullptr);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 1);
	zilClose(fd);
}

} // namespace
