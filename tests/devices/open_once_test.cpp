/* The open-once table: shared descriptors per bus id and node type. */
#include <string>
#include <vector>

#include "devices/devices_fixture.h"

namespace
{

using namespace Zil::Test;

std::string busid_of(unsigned minor)
{
	char id[32];
	snprintf(id, sizeof(id), "pci:0000:%02x:00.0", minor);
	return id;
}

class Open_once : public Devices
{
protected:
	/* Nodes card0 ... card<n-1>, each with a bus id of its own. */
	void devices_with_busids(unsigned n)
	{
		std::map<unsigned, Scripted_device> minors;
		for (unsigned minor = 0; minor < n; minor++) {
			root.make_node(node_path(minor), minor_dev(minor));
			minors[minor] = {"i915", busid_of(minor)};
		}
		devices(minors);
	}

	void SetUp() override
	{
		nodes({});
		root.set_euid(1000);
	}
};

TEST_F(Open_once, second_open_shares_the_descriptor_and_close_waits_for_the_last)
{
	devices_with_busids(2);

	int first = 7, second = 7;
	int fd = zilOpenOnce(nullptr, busid_of(1).c_str(), &first);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(first, 1);
	EXPECT_EQ(minor_of(fd), 1);

	EXPECT_EQ(zilOpenOnce(nullptr, busid_of(1).c_str(), &second), fd);
	EXPECT_EQ(second, 0);

	zilCloseOnce(fd);
	EXPECT_TRUE(is_open(fd));
	zilCloseOnce(fd);
	EXPECT_FALSE(is_open(fd));
}

TEST_F(Open_once, node_types_are_kept_apart)
{
	nodes({0, 128});
	devices({{0, {"i915", "pci:0000:00:02.0"}}, {128, {"i915", "pci:0000:00:02.0"}}});

	int n = 0;
	int primary = zilOpenOnceWithType("pci:0000:00:02.0", &n, ZIL_NODE_PRIMARY);
	int render = zilOpenOnceWithType("pci:0000:00:02.0", &n, ZIL_NODE_RENDER);
	ASSERT_GE(primary, 0);
	ASSERT_GE(render, 0);
	EXPECT_NE(primary, render);
	EXPECT_EQ(n, 1);
	EXPECT_EQ(minor_of(render), 128);

	zilCloseOnce(primary);
	zilCloseOnce(render);
	EXPECT_FALSE(is_open(primary));
	EXPECT_FALSE(is_open(render));
}

TEST_F(Open_once, bus_ids_are_compared_case_sensitively)
{
	devices_with_busids(1);

	int n = 0;
	int fd = zilOpenOnce(nullptr, "pci:0000:00:00.0", &n);
	ASSERT_GE(fd, 0);
	int other = zilOpenOnce(nullptr, "PCI:0000:00:00.0", &n);
	ASSERT_GE(other, 0);
	EXPECT_NE(other, fd);
	EXPECT_EQ(n, 1);
	zilCloseOnce(fd);
	zilCloseOnce(other);
}

TEST_F(Open_once, unknown_descriptor_changes_nothing)
{
	devices_with_busids(1);

	int n = 0;
	int fd = zilOpenOnce(nullptr, busid_of(0).c_str(), &n);
	ASSERT_GE(fd, 0);

	zilCloseOnce(fd + 100);
	zilCloseOnce(-1);
	EXPECT_TRUE(is_open(fd));

	EXPECT_EQ(zilOpenOnce(nullptr, busid_of(0).c_str(), &n), fd);
	EXPECT_EQ(n, 0);
	zilCloseOnce(fd);
	EXPECT_TRUE(is_open(fd));
	zilCloseOnce(fd);
	EXPECT_FALSE(is_open(fd));
}

TEST_F(Open_once, failed_open_leaves_newly_opened_alone)
{
	devices_with_busids(1);

	int n = 7;
	EXPECT_EQ(zilOpenOnce(nullptr, "pci:0000:55:00.0", &n), -1);
	EXPECT_EQ(n, 7);
	EXPECT_EQ(zilOpenOnce(nullptr, nullptr, &n), -1);
	EXPECT_EQ(n, 7);
}

TEST_F(Open_once, table_keeps_its_own_copy_of_the_bus_id)
{
	devices_with_busids(2);

	std::string wanted = busid_of(1);
	std::vector<char> text(wanted.begin(), wanted.end());
	text.push_back('\0');
	int n = 0;
	int fd = zilOpenOnce(nullptr, text.data(), &n);
	ASSERT_GE(fd, 0);

	/* The caller's text changes: the record still has the first id. */
	text[10] = '0';
	EXPECT_EQ(zilOpenOnce(nullptr, wanted.c_str(), &n), fd);
	EXPECT_EQ(n, 0);
	zilCloseOnce(fd);
	zilCloseOnce(fd);
	EXPECT_FALSE(is_open(fd));
}

TEST_F(Open_once, close_goes_on_past_a_record_that_stays_counted)
{
	devices_with_busids(2);

	/* Two records with the same descriptor number: the first one's
	 * descriptor was closed behind the table's back and the number came
	 * back for the second bus id. */
	int n = 0;
	int fd = zilOpenOnce(nullptr, busid_of(0).c_str(), &n);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(zilOpenOnce(nullptr, busid_of(0).c_str(), &n), fd);
	orvane_libc_close(fd);
	ASSERT_EQ(zilOpenOnce(nullptr, busid_of(1).c_str(), &n), fd);
	ASSERT_EQ(n, 1);

	/* The first record goes from 2 to 1, the second from 1 to 0. */
	zilCloseOnce(fd);
	EXPECT_FALSE(is_open(fd));

	/* The first record is still there, with one reference. */
	EXPECT_EQ(zilOpenOnce(nullptr, busid_of(0).c_str(), &n), fd);
	EXPECT_EQ(n, 0);
	zilCloseOnce(fd);
	zilCloseOnce(fd);

	/* Both records are gone: each bus id opens anew. */
	int again = zilOpenOnce(nullptr, busid_of(0).c_str(), &n);
	ASSERT_GE(again, 0);
	EXPECT_EQ(n, 1);
	zilCloseOnce(again);
	EXPECT_FALSE(is_open(again));
}

TEST_F(Open_once, table_holds_sixteen_descriptors)
{
	devices_with_busids(17);

	int fds[16];
	for (unsigned i = 0; i < 16; i++) {
		int n = 0;
		fds[i] = zilOpenOnce(nullptr, busid_of(i).c_str(), &n);
		ASSERT_GE(fds[i], 0) << i;
		EXPECT_EQ(n, 1);
	}

	/* A seventeenth is opened but not recorded: each open is a new one. */
	int n = 7;
	int extra = zilOpenOnce(nullptr, busid_of(16).c_str(), &n);
	ASSERT_GE(extra, 0);
	EXPECT_EQ(n, 7);
	int again = zilOpenOnce(nullptr, busid_of(16).c_str(), &n);
	ASSERT_GE(again, 0);
	EXPECT_NE(again, extra);
	EXPECT_EQ(n, 7);
	zilCloseOnce(extra);
	EXPECT_TRUE(is_open(extra));
	orvane_libc_close(extra);
	orvane_libc_close(again);

	/* Closing one frees its record; the last record moved into its slot
	 * is still found. */
	zilCloseOnce(fds[3]);
	EXPECT_FALSE(is_open(fds[3]));
	EXPECT_EQ(zilOpenOnce(nullptr, busid_of(15).c_str(), &n), fds[15]);
	EXPECT_EQ(n, 0);
	zilCloseOnce(fds[15]);

	int recorded = zilOpenOnce(nullptr, busid_of(16).c_str(), &n);
	ASSERT_GE(recorded, 0);
	EXPECT_EQ(n, 1);

	zilCloseOnce(recorded);
	EXPECT_FALSE(is_open(recorded));
	for (unsigned i = 0; i < 16; i++)
		if (i != 3)
			zilCloseOnce(fds[i]);
	for (unsigned i = 0; i < 16; i++)
		EXPECT_FALSE(is_open(fds[i])) << i;
}

} // namespace
