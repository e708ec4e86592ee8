/* The scripted fake device that the C API tests rely on. */
#include <cerrno>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

using Fake = Api_test;

// Calls orvane_ioctl directly instead of zilIoctl, so these tests see the fake's own answers
// without the retry on top.
int issue(unsigned long code, void *arg = nullptr)
{
	return orvane_ioctl(test_fd, code, arg);
}

TEST_F(Fake, picks_call_index_then_queue_then_number_then_fallback)
{
	// Scripted from the lowest priority to the highest, so a fake that simply took the first or
	// the latest matching script would not give 3, 4, 2, 1.
	dev.otherwise(Fake_device::success(1));
	dev.on(0x10, Fake_device::success(2));
	dev.once(0x10, Fake_device::success(3));
	dev.on_call(1, Fake_device::success(4));

	EXPECT_EQ(issue(0x10), 3);       /* index 0: the queued answer */
	EXPECT_EQ(issue(0x10), 4);       /* index 1: by call index */
	EXPECT_EQ(issue(0x10), 2);       /* queue empty: by number */
	EXPECT_EQ(issue(0x11), 1);       /* fallback */
	// Only the low byte, 0x10, picks the script; the bits above it do not matter.
	EXPECT_EQ(issue(0x2000AB10), 2); /* a whole code counts by its number */
}

TEST_F(Fake, unscripted_requests_succeed_and_leave_the_record_alone)
{
	zil_get_cap cap = {5, 6};
	EXPECT_EQ(issue(ZIL_IOCTL_GET_CAP, &cap), 0);
	EXPECT_EQ(cap.capability, 5u);
	EXPECT_EQ(cap.value, 6u);
}

TEST_F(Fake, records_the_record_before_and_after_and_the_errno)
{
	// The handler changes the record and then fails. Its negated errno reaches the caller as -1
	// with errno set.
	dev.on(ZIL_IOCTL_GET_CAP, [](Incoming_request &c) {
		c.record<zil_get_cap>().value = 9;
		return -ENOENT;
	});
	zil_get_cap cap = {5, 6};
	EXPECT_EQ(issue(ZIL_IOCTL_GET_CAP, &cap), -1);
	EXPECT_EQ(errno, ENOENT);
	Request const &r = dev.last();
	// The record is kept as it was before and after the handler, so 6 and 9 are both there
	// although the request failed.
	EXPECT_EQ(r.sent<zil_get_cap>().value, 6u);
	EXPECT_EQ(r.returned<zil_get_cap>().value, 9u);
	EXPECT_EQ(r.result, -1);
	EXPECT_EQ(r.error, ENOENT);
	EXPECT_EQ(r.index, 0u);
}

TEST_F(Fake, counts_the_calls_of_each_number_for_its_handlers)
{
	// The handler returns how many requests of its own number came before. The 0x21 request in
	// between does not count, so 0x20 gets 0, 1, 2.
	dev.on(0x20, [](Incoming_request &c) { return int(c.nth); });
	EXPECT_EQ(issue(0x20), 0);
	EXPECT_EQ(issue(0x21), 0);
	EXPECT_EQ(issue(0x20), 1);
	EXPECT_EQ(issue(0x20), 2);
	EXPECT_EQ(dev.count(0x20), 3u);
	EXPECT_EQ(dev.requests_of(0x21).size(), 1u);
}

TEST_F(Fake, patches_bytes_of_the_record)
{
	// Offset 8 is where value starts, behind the 64-bit capability. Bytes 1 and 2 land there
	// lowest first, which reads as 0x0201.
	dev.on(ZIL_IOCTL_GET_CAP, Fake_device::patch(8, {1, 2}));
	zil_get_cap cap = {0, 0};
	EXPECT_EQ(issue(ZIL_IOCTL_GET_CAP, &cap), 0);
	EXPECT_EQ(cap.value, 0x0201u);
}

} // namespace
} // namespace Zil::Test
