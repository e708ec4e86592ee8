/* Node names and node types of descriptors and device numbers. */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>

#include "devices/devices_fixture.h"
#include "devices/naming_double.h"

namespace
{

using namespace Zil::Test;

/* A name from the library, released with free; "(null)" for none. */
std::string taken(char *name)
{
	// Owns the name from here on. The returned string is built before the owner releases the
	// memory, and a null name is not passed to free.
	std::unique_ptr<char, decltype(&free)> hold(name, free);
	return name ? name : "(null)";
}

class Node_names : public Devices
{
protected:
	int open_node(unsigned minor)
	{
		int fd = orvane_libc_open(node_path(minor).c_str(), O_RDWR | O_CLOEXEC, 0);
		EXPECT_GE(fd, 0) << node_path(minor);
		return fd;
	}
};

// The node exists and opens, so it is the missing name alone that makes the functions fail.
TEST_F(Node_names, library_naming_knows_no_device_so_nothing_is_named)
{
	nodes({0});
	int fd = open_node(0);

	EXPECT_EQ(taken(zilGetDeviceNameFromFd(fd)), "(null)");
	EXPECT_EQ(taken(zilGetDeviceNameFromFd2(fd)), "(null)");
	EXPECT_EQ(taken(zilGetPrimaryDeviceNameFromFd(fd)), "(null)");
	EXPECT_EQ(taken(zilGetRenderDeviceNameFromFd(fd)), "(null)");

	// Cleared so that the value checked below must come from this call. The descriptor function
	// returns -1 and sets errno, while the one for device numbers returns the negative error
	// itself.
	errno = 0;
	EXPECT_EQ(zilGetNodeTypeFromFd(fd), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(zilGetNodeTypeFromDevId(minor_dev(0)), -EINVAL);
	orvane_libc_close(fd);
}

TEST_F(Node_names, library_devname_returns_null_and_writes_nothing)
{
	char buf[8] = "intact";
	EXPECT_EQ(devname_r(minor_dev(0), 0x2000, buf, sizeof(buf)), nullptr);
	// The old contents show that a failed lookup leaves the caller's buffer alone.
	EXPECT_STREQ(buf, "intact");
}

TEST_F(Node_names, names_every_type_of_a_descriptors_device)
{
	nodes({0, 128});
	Naming_double naming({{minor_dev(0), "kiv/card0"}, {minor_dev(128), "kiv/renderD128"}});
	int card = open_node(0);
	int render = open_node(128);

	EXPECT_EQ(taken(zilGetDeviceNameFromFd(card)), "/dev/kiv/card0");
	EXPECT_EQ(taken(zilGetDeviceNameFromFd2(render)), "/dev/kiv/renderD128");
	// The other type's name is worked out from the number: 0 + 128 = 128 for the render node, and
	// 128 - 128 = 0 for the primary one below.
	EXPECT_EQ(taken(zilGetRenderDeviceNameFromFd(card)), "/dev/kiv/renderD128");
	EXPECT_EQ(taken(zilGetPrimaryDeviceNameFromFd(render)), "/dev/kiv/card0");
	EXPECT_EQ(taken(zilGetPrimaryDeviceNameFromFd(card)), "/dev/kiv/card0");

	EXPECT_EQ(zilGetNodeTypeFromFd(card), ZIL_NODE_PRIMARY);
	EXPECT_EQ(zilGetNodeTypeFromFd(render), ZIL_NODE_RENDER);
	EXPECT_EQ(zilGetNodeTypeFromDevId(minor_dev(128)), ZIL_NODE_RENDER);
	orvane_libc_close(card);
	orvane_libc_close(render);
}

// A "zil/" name gives a number but no type, so the type depends on which node of that number
// exists in /dev/kiv. The test goes through card1, then renderD1, then neither, with the same
// device number and name.
TEST_F(Node_names, zil_names_take_the_type_from_the_existing_node)
{
	nodes({1});
	Naming_double naming({{minor_dev(1), "zil/1"}});
	int fd = open_node(1);

	EXPECT_EQ(zilGetNodeTypeFromFd(fd), ZIL_NODE_PRIMARY);
	EXPECT_EQ(taken(zilGetDeviceNameFromFd(fd)), "/dev/kiv/card1");
	// Only card1 exists here, so this name is calculated (1 + 128) and not checked against the
	// directory.
	EXPECT_EQ(taken(zilGetRenderDeviceNameFromFd(fd)), "/dev/kiv/renderD129");

	orvane_libc_close(fd);

	/* Without card1 but with renderD1 the same name is a render node. */
	orvane_libc_unlink("/dev/kiv/card1");
	root.make_node("/dev/kiv/renderD1", minor_dev(1));
	fd = orvane_libc_open("/dev/kiv/renderD1", O_RDWR, 0);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(zilGetNodeTypeFromFd(fd), ZIL_NODE_RENDER);
	EXPECT_EQ(zilGetNodeTypeFromDevId(minor_dev(1)), ZIL_NODE_RENDER);
	orvane_libc_close(fd);

	/* With neither, it names no node. */
	root.make_node("/dev/kiv/other", minor_dev(1));
	// The node "other" keeps the device number reachable for an open after both names that could
	// give a type are gone.
	orvane_libc_unlink("/dev/kiv/renderD1");
	fd = orvane_libc_open("/dev/kiv/other", O_RDWR, 0);
	ASSERT_GE(fd, 0);
	errno = 0;
	EXPECT_EQ(zilGetNodeTypeFromFd(fd), -1);
	// ENODEV means that a name was found but leads to no node. A device number without a name
	// gives EINVAL instead.
	EXPECT_EQ(errno, ENODEV);
	EXPECT_EQ(zilGetNodeTypeFromDevId(minor_dev(1)), -ENODEV);
	EXPECT_EQ(taken(zilGetDeviceNameFromFd(fd)), "(null)");
	orvane_libc_close(fd);
}

// The name given to the device of card0, and the node type that must follow from it.
struct Name_case {
	char const *name;
	int type; /* -1: none */
};

class Device_names : public Node_names, public ::testing::WithParamInterface<Name_case>
{
};

// The opened node is card0 in every case, so a different type can only come from the name.
TEST_P(Device_names, type_follows_the_device_name)
{
	Name_case c = GetParam();
	nodes({0});
	Naming_double naming({{minor_dev(0), c.name}});
	int fd = open_node(0);

	errno = 0;
	EXPECT_EQ(zilGetNodeTypeFromFd(fd), c.type);
	if (c.type == -1) {
		// The two prefixes belong to the library's devices: with one of them an unusable name
		// gives ENODEV. With any other prefix, or none, the device counts as unnamed and gives
		// EINVAL.
		bool named_here = !strncmp(c.name, "zil/", 4) || !strncmp(c.name, "kiv/", 4);
		EXPECT_EQ(errno, named_here ? ENODEV : EINVAL);
		EXPECT_EQ(taken(zilGetDeviceNameFromFd(fd)), "(null)");
	}
	orvane_libc_close(fd);
}

// "zil/0" is primary because card0 is the node the test makes, while "zil/7" finds neither card7
// nor renderD7.
INSTANTIATE_TEST_SUITE_P(Cases, Device_names,
                         ::testing::Values(Name_case{"kiv/card0", ZIL_NODE_PRIMARY},
                                           Name_case{"kiv/card63", ZIL_NODE_PRIMARY},
                                           Name_case{"kiv/renderD130", ZIL_NODE_RENDER},
                                           Name_case{"kiv/controlD64", -1},
                                           Name_case{"kiv/cardX", -1},
                                           Name_case{"zil/7", -1}, /* no card7 */
                                           Name_case{"zil/0", ZIL_NODE_PRIMARY},
                                           Name_case{"other/card0", -1}, Name_case{"card0", -1}));

// The prefix and the type are right, but without digits there is no minor to build a path from.
TEST_F(Node_names, name_without_number_is_no_name)
{
	nodes({0});
	Naming_double naming({{minor_dev(0), "kiv/card"}});
	int fd = open_node(0);
	EXPECT_EQ(taken(zilGetDeviceNameFromFd(fd)), "(null)");
	orvane_libc_close(fd);
}

TEST_F(Node_names, a_file_that_is_no_character_device_has_no_name)
{
	root.make_file("/plain");
	// Device number 0 has a valid name here, so it is the file type that must rule the file out.
	Naming_double naming({{0, "kiv/card0"}});
	int fd = orvane_libc_open("/plain", O_RDONLY, 0);
	ASSERT_GE(fd, 0);

	EXPECT_EQ(taken(zilGetDeviceNameFromFd(fd)), "(null)");
	errno = 0;
	EXPECT_EQ(zilGetNodeTypeFromFd(fd), -1);
	EXPECT_EQ(errno, EINVAL);
	orvane_libc_close(fd);
}

TEST_F(Node_names, closed_descriptor_fails_with_the_status_error)
{
	errno = 0;
	EXPECT_EQ(zilGetNodeTypeFromFd(-1), -1);
	// The error of the status call is passed on, not replaced by the EINVAL of an unnamed device.
	EXPECT_EQ(errno, EBADF);
	EXPECT_EQ(taken(zilGetDeviceNameFromFd(-1)), "(null)");
}

} // namespace
