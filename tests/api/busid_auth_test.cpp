/* Bus id query and setting, authentication, master state, capabilities. */
#include <cerrno>
#include <cstring>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

using Busid = Api_test;

// Scripts the fake device per request code, then checks both what the caller gets back and which
// requests were recorded. For the bus id, reply_busid plays the device's side of both passes: with
// a null pointer it reports just the length, otherwise it also copies the text, without a
// terminating NUL. Handlers fail by returning a negated errno, which some calls pass on unchanged
// and others turn into -1 with errno set.
int reply_busid(Incoming_request &call, char const *text)
{
	auto &u = call.record<zil_unique>();
	if (u.unique)
		std::memcpy(u.unique, text, std::strlen(text));
	u.unique_len = std::strlen(text);
	return 0;
}

TEST_F(Busid, is_read_in_two_passes_into_a_terminated_text)
{
	dev.on(ZIL_IOCTL_GET_UNIQUE,
	       [](Incoming_request &c) { return reply_busid(c, "pci:0000:00:02.0"); });
	char *busid = zilGetBusid(test_fd);
	ASSERT_NE(busid, nullptr);
	EXPECT_STREQ(busid, "pci:0000:00:02.0");

	auto reqs = dev.requests_of(ZIL_IOCTL_GET_UNIQUE);
	ASSERT_EQ(reqs.size(), 2u);
	EXPECT_EQ(reqs[0].code, 0xC0106401u);
	// All zero means a null pointer and length 0, so the first pass can only learn the length.
	EXPECT_EQ(reqs[0].before, std::vector<uint8_t>(16, 0));
	EXPECT_EQ(reqs[1].sent<zil_unique>().unique_len, 16u);
	// The device writes straight into the buffer that the caller receives; the 16 characters
	// exclude the NUL, which zilGetBusid has to add.
	EXPECT_EQ(reqs[1].sent<zil_unique>().unique, busid);
	zilFreeBusid(busid);
}

TEST_F(Busid, is_null_when_either_pass_fails)
{
	dev.fail(ZIL_IOCTL_GET_UNIQUE, EINVAL);
	EXPECT_EQ(zilGetBusid(test_fd), nullptr);
	EXPECT_EQ(dev.count(ZIL_IOCTL_GET_UNIQUE), 1u);

	dev.on(ZIL_IOCTL_GET_UNIQUE, [](Incoming_request &c) {
		// The record is filled in before the failure, so the error has to win over text already
		// delivered.
		reply_busid(c, "pci:1");
		return c.nth == 0 ? 0 : -EIO;
	});
	EXPECT_EQ(zilGetBusid(test_fd), nullptr);
}

TEST_F(Busid, is_null_when_the_text_grows_between_the_passes)
{
	dev.on(ZIL_IOCTL_GET_UNIQUE, [](Incoming_request &c) {
		if (c.nth == 0)
			return reply_busid(c, "pci:1");
		// The first pass announced 5 characters; a length of 9 no longer matches the buffer made
		// for them.
		c.record<zil_unique>().unique_len = 9;
		return 0;
	});
	EXPECT_EQ(zilGetBusid(test_fd), nullptr);
}

TEST_F(Busid, is_null_when_its_buffer_cannot_be_allocated)
{
	dev.on(ZIL_IOCTL_GET_UNIQUE, [](Incoming_request &c) { return reply_busid(c, "pci:1"); });
	zil_alloc_fail_nth(1);
	EXPECT_EQ(zilGetBusid(test_fd), nullptr);
	// The length was asked for, but without a buffer there is no second pass.
	EXPECT_EQ(dev.count(ZIL_IOCTL_GET_UNIQUE), 1u);
}

TEST_F(Busid, setting_reports_failure_as_negated_errno)
{
	dev.fail(ZIL_IOCTL_SET_UNIQUE, EBUSY);
	EXPECT_EQ(zilSetBusid(test_fd, "pci:1"), -EBUSY);
}

using Authentication = Api_test;

TEST_F(Authentication, magic_is_stored_only_on_success)
{
	dev.on(ZIL_IOCTL_GET_MAGIC,
	       Fake_device::reply<zil_auth>([](zil_auth &a) { a.magic = 77; }));
	uint32_t magic = 5;
	EXPECT_EQ(zilGetMagic(test_fd, &magic), 0);
	EXPECT_EQ(magic, 77u);

	dev.on(ZIL_IOCTL_GET_MAGIC, [](Incoming_request &c) {
		c.record<zil_auth>().magic = 88;
		return -EACCES;
	});
	// Set to 5 again so that the final 0 differs both from an untouched value and from the 88 of
	// the failed reply.
	magic = 5;
	EXPECT_EQ(zilGetMagic(test_fd, &magic), -EACCES);
	EXPECT_EQ(magic, 0u); /* cleared before the request */
}

TEST_F(Authentication, master_state_follows_the_authentication_error)
{
	struct Case {
		int err;
		int master;
	};
	// EACCES alone means not master; success and the other errors tested count as master.
	for (Case c : {Case{0, 1}, Case{EACCES, 0}, Case{EINVAL, 1}, Case{EPERM, 1}}) {
		dev.on(ZIL_IOCTL_AUTH_MAGIC, Fake_device::failure(c.err));
		if (!c.err)
			dev.on(ZIL_IOCTL_AUTH_MAGIC, Fake_device::success());
		EXPECT_EQ(zilIsMaster(test_fd), c.master) << c.err;
	}
}

TEST_F(Authentication, raw_and_status_results)
{
	dev.otherwise(Fake_device::failure(EPERM));
	EXPECT_EQ(zilAuthMagic(test_fd, 1), -EPERM);
	EXPECT_EQ(zilSetMaster(test_fd), -1);
	EXPECT_EQ(errno, EPERM);
	EXPECT_EQ(zilDropMaster(test_fd), -1);
	EXPECT_EQ(zilSetClientCap(test_fd, 1, 1), -1);
}

using Capabilities = Api_test;

TEST_F(Capabilities, value_is_stored_only_on_success)
{
	// Answering 1 just for capability 5 also proves that the requested number reached the device.
	dev.on(ZIL_IOCTL_GET_CAP, Fake_device::reply<zil_get_cap>([](zil_get_cap &c) {
		       c.value = c.capability == 5 ? 1 : 0;
	       }));
	uint64_t value = 99;
	EXPECT_EQ(zilGetCap(test_fd, 5, &value), 0);
	EXPECT_EQ(value, 1u);

	dev.on(ZIL_IOCTL_GET_CAP, [](Incoming_request &c) {
		c.record<zil_get_cap>().value = 7;
		return -EINVAL;
	});
	value = 99;
	EXPECT_EQ(zilGetCap(test_fd, 6, &value), -1);
	EXPECT_EQ(errno, EINVAL);
	// Unlike the magic, the caller's value survives a failure: neither cleared nor set to 7.
	EXPECT_EQ(value, 99u);
}

} // namespace
} // namespace Zil::Test
