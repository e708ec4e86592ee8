/* The lease queries: lessees and leased objects as one block of a count and
 * the ids. */
#include <gtest/gtest.h>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

// Runs the two lease getters against a scripted device and checks both what they send and what
// they return. A getter first sends a zeroed record to learn the count, then sends the record
// again with room for that many ids. A test scripts replies on its own Fake_device, calls the
// getter, and compares the recorded requests with the returned list. The list is one allocation,
// so zilFree alone releases it.
TEST(Lease, list_lessees_reads_the_count_then_the_ids)
{
	Fake_device dev;
	std::vector<std::uint32_t> lessees{3, 4, 9};
	dev.on(ZIL_IOCTL_MODE_LIST_LESSEES, [&](Incoming_request &c) {
		auto &r = c.record<zil_mode_list_lessees>();
		// The old count is the room that put checks. In the first request the address is 0, so
		// nothing is written and just the count 3 goes back.
		r.count_lessees = put(r.lessees_ptr, r.count_lessees, lessees);
		return 0;
	});
	zilModeLesseeList *list = zilModeListLessees(fd);
	ASSERT_NE(list, nullptr);
	auto requests = dev.requests_of(ZIL_IOCTL_MODE_LIST_LESSEES);
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].code, 0xC01064C7u);
	EXPECT_EQ(requests[0].before, std::vector<std::uint8_t>(16, 0));
	auto second = requests[1].sent<zil_mode_list_lessees>();
	EXPECT_EQ(second.count_lessees, 3u);
	// The device wrote straight into the array that the caller receives, with no copy in between.
	EXPECT_EQ(second.lessees_ptr, reinterpret_cast<std::uintptr_t>(list->lessees));
	EXPECT_EQ(list->count, 3u);
	EXPECT_EQ(array_of(list->lessees, list->count), lessees);
	zilFree(list);
}

TEST(Lease, get_lease_reads_the_count_then_the_objects)
{
	Fake_device dev;
	std::vector<std::uint32_t> objects{51, 61};
	dev.on(ZIL_IOCTL_MODE_GET_LEASE, [&](Incoming_request &c) {
		auto &r = c.record<zil_mode_get_lease>();
		r.count_objects = put(r.objects_ptr, r.count_objects, objects);
		return 0;
	});
	zilModeObjectList *list = zilModeGetLease(fd);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(dev.last().code, 0xC01064C8u);
	EXPECT_EQ(list->count, 2u);
	EXPECT_EQ(array_of(list->objects, list->count), objects);
	zilFree(list);
}

TEST(Lease, no_lessees_give_a_block_with_count_zero)
{
	Fake_device dev;
	zilModeLesseeList *list = zilModeListLessees(fd);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->count, 0u);
	// No handler is set, so the count stays 0, yet the second request is still sent.
	EXPECT_EQ(dev.count(ZIL_IOCTL_MODE_LIST_LESSEES), 2u);
	zilFree(list);
}

TEST(Lease, the_result_reports_the_first_count_whatever_the_second_reply_says)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_GET_LEASE, [](Incoming_request &c) {
		auto &r = c.record<zil_mode_get_lease>();
		if (c.nth == 0)
			r.count_objects = 2;
		else
			r.count_objects = 1; /* one object went away */
		return 0;
	});
	zilModeObjectList *list = zilModeGetLease(fd);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->count, 2u);
	zilFree(list);
}

TEST(Lease, failures_give_null)
{
	for (std::size_t failing : {0u, 1u}) {
		SCOPED_TRACE(failing);
		Fake_device dev;
		dev.on_call(failing, Fake_device::failure(EACCES));
		errno = 0;
		EXPECT_EQ(zilModeListLessees(fd), nullptr);
		EXPECT_EQ(errno, EACCES);
		// A failure of call 0 ends after one request, a failure of call 1 after two.
		EXPECT_EQ(dev.requests().size(), failing + 1);
	}
	Fake_device dev;
	zil_alloc_fail_nth(1);
	errno = 0;
	EXPECT_EQ(zilModeGetLease(fd), nullptr);
	EXPECT_EQ(errno, ENOMEM);
	// The block is allocated between the two requests, so its failure leaves one request sent.
	EXPECT_EQ(dev.requests().size(), 1u);
	zil_alloc_fail_nth(0);
}

} // namespace
