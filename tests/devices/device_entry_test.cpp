/* The device entry table and the context tags of its entries. */
#include <fcntl.h>

#include "devices/devices_fixture.h"

namespace
{

using namespace Zil::Test;

class Device_entries : public Devices
{
protected:
	void SetUp() override { nodes({0, 1}); }

	// Opens the node without going through the entry table. The caller closes the descriptor, with
	// zilClose where an entry has to go as well.
	int open_node(unsigned minor)
	{
		int fd = orvane_libc_open(node_path(minor).c_str(), O_RDWR | O_CLOEXEC, 0);
		EXPECT_GE(fd, 0);
		return fd;
	}
};

TEST_F(Device_entries, entry_is_made_once_per_device_number)
{
	int fd = open_node(1);
	int same_device = open_node(1);

	// Entries are keyed by device number and not by descriptor: the first descriptor makes the
	// entry and is stored in it, and a second one on the same node finds that entry.
	zilDeviceEntryPtr entry = zilGetEntry(fd);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(entry->fd, fd);
	EXPECT_EQ(entry->callback, nullptr);
	EXPECT_NE(entry->tag_table, nullptr);
	EXPECT_EQ(zilGetEntry(same_device), entry);

	void *found = nullptr;
	ASSERT_NE(zilGetHashTable(), nullptr);
	// The lookup returns 0 when the key is present and 1 when it is not.
	EXPECT_EQ(zilHashLookup(zilGetHashTable(), minor_dev(1), &found), 0);
	EXPECT_EQ(found, entry);

	// This close already drops the shared entry, so the second descriptor needs only a plain
	// close.
	zilClose(fd);
	orvane_libc_close(same_device);
}

TEST_F(Device_entries, close_removes_the_entry_and_closes_the_descriptor)
{
	int fd = open_node(1);
	ASSERT_NE(zilGetEntry(fd), nullptr);

	EXPECT_EQ(zilClose(fd), 0);
	EXPECT_FALSE(is_open(fd));
	void *found;
	EXPECT_EQ(zilHashLookup(zilGetHashTable(), minor_dev(1), &found), 1);
}

TEST_F(Device_entries, close_of_a_bad_descriptor_reports_the_close_failure)
{
	errno = 0;
	EXPECT_EQ(zilClose(-1), -1);
	EXPECT_EQ(errno, EBADF);
}

TEST_F(Device_entries, descriptor_without_status_has_the_entry_of_device_number_zero)
{
	// Descriptor -1 has no device number to read, so its entry is filed under key 0.
	zilDeviceEntryPtr entry = zilGetEntry(-1);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(entry->fd, -1);

	void *found = nullptr;
	EXPECT_EQ(zilHashLookup(zilGetHashTable(), 0, &found), 0);
	EXPECT_EQ(found, entry);

	// The entry goes even though -1 cannot be closed; otherwise it would stay in the table under
	// key 0.
	zilClose(-1);
	EXPECT_EQ(zilHashLookup(zilGetHashTable(), 0, &found), 1);
}

TEST_F(Device_entries, context_tag_is_found_until_deleted)
{
	int fd = open_node(0);
	int tag;

	// No entry was requested before, so tags can be added to a descriptor straight away. The tag
	// is the address itself, which comes back unchanged; the variable is never read.
	EXPECT_EQ(zilAddContextTag(fd, 5, &tag), 0);
	EXPECT_EQ(zilGetContextTag(fd, 5), &tag);
	EXPECT_EQ(zilGetContextTag(fd, 6), nullptr);

	EXPECT_EQ(zilDelContextTag(fd, 5), 0);
	EXPECT_EQ(zilGetContextTag(fd, 5), nullptr);
	// Deleting a tag that is no longer there returns 1.
	EXPECT_EQ(zilDelContextTag(fd, 5), 1);
	zilClose(fd);
}

TEST_F(Device_entries, adding_a_tag_twice_keeps_the_second)
{
	int fd = open_node(0);
	int first, second;

	EXPECT_EQ(zilAddContextTag(fd, 9, &first), 0);
	EXPECT_EQ(zilAddContextTag(fd, 9, &second), 0);
	EXPECT_EQ(zilGetContextTag(fd, 9), &second);
	EXPECT_EQ(zilDelContextTag(fd, 9), 0);
	// One deletion leaves nothing behind, so the second tag replaced the first and did not merely
	// hide it.
	EXPECT_EQ(zilDelContextTag(fd, 9), 1);
	zilClose(fd);
}

TEST_F(Device_entries, tags_belong_to_the_device)
{
	int card0 = open_node(0);
	int card0_again = open_node(0);
	int card1 = open_node(1);
	int tag;

	ASSERT_EQ(zilAddContextTag(card0, 1, &tag), 0);
	EXPECT_EQ(zilGetContextTag(card0_again, 1), &tag);
	EXPECT_EQ(zilGetContextTag(card1, 1), nullptr);

	/* Closing a descriptor of the device drops its tags. */
	zilClose(card0_again);
	// The descriptor card0 is still open, but its tag was held by the entry it shared with
	// card0_again, and that entry went with the close.
	EXPECT_EQ(zilGetContextTag(card0, 1), nullptr);
	zilClose(card0);
	zilClose(card1);
}

TEST_F(Device_entries, tags_work_on_the_gpu_node_descriptor)
{
	// This node is not one of the numbered ones that the fixture sets up, yet its descriptor takes
	// tags and closes in the same way.
	int fd = orvane_libc_open("/dev/gpu", O_RDWR, 0);
	ASSERT_GE(fd, 0);
	int tag;

	EXPECT_EQ(zilAddContextTag(fd, 3, &tag), 0);
	EXPECT_EQ(zilGetContextTag(fd, 3), &tag);
	EXPECT_EQ(zilClose(fd), 0);
	EXPECT_FALSE(is_open(fd));
}

} // namespace
