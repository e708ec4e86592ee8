/* Opening devices by bus id, with its matching rules. */
#include <string>

#include "devices/devices_fixture.h"

namespace
{

using namespace Zil::Test;

// Starts each test with no nodes and a user who is not root, so that a search finds just the
// minors the test itself sets up.
class Open_by_busid : public Devices
{
protected:
	void SetUp() override
	{
		nodes({});
		root.set_euid(1000);
	}
};

// One device with the id it reports, and the id a caller asks for. accepts_1_4 matters because the
// domain counts only under interface 1.4.
struct Match_case {
	char const *device_id;
	char const *wanted_id;
	bool accepts_1_4;
	bool match;
};

class Busid_match : public Open_by_busid, public ::testing::WithParamInterface<Match_case>
{
};

// Runs a single device at minor 0 against one wanted id. No name is passed, so a failed bus id
// search has nothing to fall back on and must give -1.
TEST_P(Busid_match, opens_the_device_only_when_the_ids_match)
{
	Match_case c = GetParam();
	nodes({0});
	devices({{0, {"i915", c.device_id, c.accepts_1_4}}});

	int fd = zilOpen(nullptr, c.wanted_id);
	if (c.match) {
		ASSERT_GE(fd, 0);
		EXPECT_EQ(minor_of(fd), 0);
		zilClose(fd);
	} else {
		EXPECT_EQ(fd, -1);
	}
}

// In the pci: form 1a:0b is 26:11, so it equals PCI:26:11:0, while 10:00 is bus 16 and differs
// from PCI:10:0:0. Domains 0001 and 0002 match when 1.4 is refused and differ when it is accepted.
// Ids that are equal but for case match even when they cannot be parsed, as pci:garbage does.
INSTANTIATE_TEST_SUITE_P(
        Cases, Busid_match,
        ::testing::Values(Match_case{"pci:0000:01:00.0", "pci:0000:01:00.0", true, true},
                          Match_case{"pci:0000:01:00.0", "PCI:0000:01:00.0", true, true},
                          Match_case{"pci:0000:01:00.0", "PCI:1:0:0", true, true},
                          Match_case{"PCI:1:0:0", "pci:0000:01:00.0", true, true},
                          Match_case{"pci:0000:01:00.0", "pci:0000:01:00.1", true, false},
                          Match_case{"pci:0000:01:00.0", "PCI:1:0:1", true, false},
                          /* hexadecimal in the pci: form, decimal in the PCI: form */
                          Match_case{"pci:0000:1a:0b.0", "PCI:26:11:0", true, true},
                          Match_case{"PCI:26:11:0", "pci:0000:1a:0b.0", true, true},
                          Match_case{"pci:0000:10:00.0", "PCI:10:0:0", true, false},
                          Match_case{"pci:0001:01:00.0", "pci:0002:01:00.0", false, true},
                          Match_case{"pci:0001:01:00.0", "pci:0002:01:00.0", true, false},
                          Match_case{"pci:0001:01:00.0", "pci:0001:01:00.0", false, true},
                          Match_case{"pci:0000:01:00.0", "garbage", true, false},
                          Match_case{"pci:garbage", "pci:garbage", true, true},
                          Match_case{"platform:gpu@1", "PLATFORM:GPU@1", true, true},
                          Match_case{"platform:gpu@1", "platform:gpu@2", true, false},
                          Match_case{"", "pci:0000:01:00.0", true, false}));

TEST_F(Open_by_busid, falls_back_to_interface11_and_says_so)
{
	nodes({1}); /* minor 0 cannot be made without root */
	// The domain differs from the wanted one, so the open succeeds only if the refused 1.4 makes
	// the comparison leave domains out.
	devices({{1, {"i915", "pci:0001:01:00.0", false}}});

	int fd = zilOpen(nullptr, "pci:0002:01:00.0");
	ASSERT_GE(fd, 0);
	zilClose(fd);

	auto asked = dev.requests_of(ZIL_IOCTL_SET_VERSION);
	// Both requests come from minor 1: first 1.4, then 1.1 after the refusal. Minor 0 never
	// opened, so it adds none.
	ASSERT_EQ(asked.size(), 2u);
	auto first = asked[0].sent<zil_set_version>();
	auto second = asked[1].sent<zil_set_version>();
	EXPECT_EQ(first.di_major, 1);
	EXPECT_EQ(first.di_minor, 4);
	EXPECT_EQ(first.dd_major, -1);
	EXPECT_EQ(first.dd_minor, -1);
	EXPECT_EQ(second.di_major, 1);
	EXPECT_EQ(second.di_minor, 1);
	EXPECT_EQ(second.dd_major, -1);
	EXPECT_EQ(second.dd_minor, -1);

	EXPECT_TRUE(info->said("zilOpenByBusid: Searching for BusID pci:0002:01:00.0\n"));
	EXPECT_TRUE(info->said("zilOpenByBusid: Interface 1.4 failed, trying 1.1\n"));
	EXPECT_TRUE(info->said("zilOpenByBusid: zilGetBusid reports pci:0001:01:00.0\n"));
	EXPECT_TRUE(
	        info->said("zilOpenByBusid: zilOpenMinor returns " + std::to_string(fd) + "\n"));
	EXPECT_TRUE(info->said("zilOpenByBusid: zilOpenMinor returns -1003\n"));
}

TEST_F(Open_by_busid, takes_the_first_matching_minor_and_closes_the_others)
{
	nodes({0, 1, 2});
	devices({{0, {"i915", "pci:0000:00:02.0"}},
	         {1, {"i915", "pci:0000:03:00.0"}},
	         {2, {"i915", "pci:0000:03:00.0"}}});

	int fd = zilOpen(nullptr, "pci:0000:03:00.0");
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 1);
	// The first request went to minor 0. Had its descriptor stayed open, minor 1 would have got
	// another number.
	EXPECT_EQ(dev.requests_of(ZIL_IOCTL_GET_UNIQUE).front().fd, fd); /* reused number */
	zilClose(fd);
}

TEST_F(Open_by_busid, a_device_without_bus_id_is_not_taken)
{
	nodes({0});
	devices({{0, {"i915", ""}}});
	// The id request now fails instead of giving an empty text, which is why the message says
	// NULL.
	dev.fail(ZIL_IOCTL_GET_UNIQUE, EINVAL);

	EXPECT_EQ(zilOpen(nullptr, "pci:0000:00:02.0"), -1);
	EXPECT_TRUE(info->said("zilOpenByBusid: zilGetBusid reports NULL\n"));
}

TEST_F(Open_by_busid, render_type_searches_the_render_minors)
{
	nodes({0, 128});
	// Both minors report the same id, so the node type alone decides between them.
	devices({{0, {"i915", "pci:0000:00:02.0"}}, {128, {"i915", "pci:0000:00:02.0"}}});

	int fd = zilOpenWithType(nullptr, "pci:0000:00:02.0", ZIL_NODE_RENDER);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 128);
	zilClose(fd);
}

TEST_F(Open_by_busid, when_no_bus_id_matches_the_name_is_tried)
{
	nodes({0});
	// The empty id serves twice: it cannot match the wanted one, and the name search takes only
	// devices whose bus id is unset.
	devices({{0, {"i915", ""}}});

	int fd = zilOpen("i915", "pci:0000:09:00.0");
	ASSERT_GE(fd, 0);
	EXPECT_EQ(minor_of(fd), 0);
	zilClose(fd);
}

} // namespace
