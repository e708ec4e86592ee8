/* The device version query (two passes), the library version and the
 * interface version request. */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/api_fixture.h"
#include "zil.h"

namespace Zil::Test
{
namespace
{

/* Writes a text of the reply where the caller gave room for it. */
void put_text(uint64_t &len, char *&text, char const *value)
{
	// On the first pass the pointers are null and only the lengths are reported. The terminator is
	// not written, so whoever reads the text has to add it.
	if (text)
		std::memcpy(text, value, std::strlen(value));
	len = std::strlen(value);
}

/* A device with version 1.6.9, name "zil", date "20240101", description
 * "Test device". */
int full_version(Incoming_request &call)
{
	auto &v = call.record<zil_version>();
	v.version_major = 1;
	v.version_minor = 6;
	v.version_patchlevel = 9;
	put_text(v.name_len, v.name, "zil");
	put_text(v.date_len, v.date, "20240101");
	put_text(v.desc_len, v.desc, "Test device");
	return 0;
}

/* What the backend answers: a name of 5 bytes with its terminator, and
 * one-byte buffers of its own for date and description when they are
 * missing. */
int backend_version(Incoming_request &call)
{
	auto &v = call.record<zil_version>();
	// Five counts the terminator of "i915", unlike the lengths that put_text reports.
	v.name_len = 5;
	if (v.name)
		std::memcpy(v.name, "i915", 5);
	// Allocates on the first pass only: the pointer stays in the record, so the second pass finds
	// it set.
	if (!v.date)
		v.date = static_cast<char *>(std::malloc(1));
	if (!v.desc)
		v.desc = static_cast<char *>(std::malloc(1));
	return 0;
}

class Version : public Api_test
{
protected:
	void TearDown() override
	{
		// debug_text is shared between tests; text left in it would show up in the next test's
		// comparison.
		debug_text.clear();
		Api_test::TearDown();
	}
};

TEST_F(Version, copies_numbers_and_texts_of_the_second_reply)
{
	dev.on(ZIL_IOCTL_VERSION, full_version);
	zilVersion *v = zilGetVersion(test_fd);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->version_major, 1);
	EXPECT_EQ(v->version_minor, 6);
	EXPECT_EQ(v->version_patchlevel, 9);
	// The lengths leave out the terminator, which the library must add for the string comparisons
	// to work.
	EXPECT_EQ(v->name_len, 3);
	EXPECT_STREQ(v->name, "zil");
	EXPECT_EQ(v->date_len, 8);
	EXPECT_STREQ(v->date, "20240101");
	EXPECT_EQ(v->desc_len, 11);
	EXPECT_STREQ(v->desc, "Test device");
	zilFreeVersion(v);
}

TEST_F(Version, asks_first_with_an_empty_record_then_with_sized_buffers)
{
	dev.on(ZIL_IOCTL_VERSION, full_version);
	zilVersion *v = zilGetVersion(test_fd);
	// The result can be freed before the checks, because the log keeps copies of the records and
	// the buffer pointers in them are compared with null but not followed.
	zilFreeVersion(v);

	auto reqs = dev.requests_of(ZIL_IOCTL_VERSION);
	ASSERT_EQ(reqs.size(), 2u);
	EXPECT_EQ(reqs[0].code, 0xC0406400u);
	EXPECT_EQ(reqs[0].before, std::vector<uint8_t>(64, 0));
	auto second = reqs[1].sent<zil_version>();
	EXPECT_EQ(second.name_len, 3u);
	EXPECT_EQ(second.date_len, 8u);
	EXPECT_EQ(second.desc_len, 11u);
	EXPECT_NE(second.name, nullptr);
	EXPECT_NE(second.date, nullptr);
	EXPECT_NE(second.desc, nullptr);
	// The version numbers of the first reply are still in the second request, so both passes use
	// the same record.
	EXPECT_EQ(second.version_major, 1);
}

TEST_F(Version, of_the_backend_is_i915_with_empty_date_and_description)
{
	dev.on(ZIL_IOCTL_VERSION, backend_version);
	zilVersion *v = zilGetVersion(test_fd);
	ASSERT_NE(v, nullptr);
	EXPECT_STREQ(v->name, "i915");
	EXPECT_EQ(v->name_len, 5);
	EXPECT_EQ(v->version_major, 0);
	EXPECT_EQ(v->version_minor, 0);
	EXPECT_EQ(v->version_patchlevel, 0);
	EXPECT_EQ(v->date_len, 0);
	// A text of length 0 still comes back as an empty string, not null. The byte the backend
	// allocated has no defined content, so the terminator must come from the library.
	ASSERT_NE(v->date, nullptr);
	EXPECT_STREQ(v->date, "");
	EXPECT_EQ(v->desc_len, 0);
	ASSERT_NE(v->desc, nullptr);
	EXPECT_STREQ(v->desc, "");
	zilFreeVersion(v);
	/* The buffers the device placed are released (checked by the leak
	 * sanitizer); the second pass reuses them rather than asking again. */
	auto second = dev.requests_of(ZIL_IOCTL_VERSION).at(1).sent<zil_version>();
	EXPECT_NE(second.date, nullptr);
}

TEST_F(Version, is_null_when_the_first_pass_fails_and_frees_what_the_device_left)
{
	dev.on(ZIL_IOCTL_VERSION, [](Incoming_request &call) {
		call.record<zil_version>().date = static_cast<char *>(std::malloc(1));
		return -ENODEV;
	});
	zilServerInfo info = {collect_debug, nullptr, nullptr};
	zilSetServerInfo(&info);
	EXPECT_EQ(zilGetVersion(test_fd), nullptr);
	EXPECT_EQ(dev.count(ZIL_IOCTL_VERSION), 1u);
	EXPECT_EQ(debug_text, ""); /* no message for the first pass */
}

TEST_F(Version, is_null_with_a_message_when_the_second_pass_fails)
{
	zilServerInfo info = {collect_debug, nullptr, nullptr};
	zilSetServerInfo(&info);
	// Single replies are used up in order: the first pass succeeds and the second gets ENOMEM.
	dev.once(ZIL_IOCTL_VERSION, full_version);
	dev.once(ZIL_IOCTL_VERSION, Fake_device::failure(ENOMEM));
	EXPECT_EQ(zilGetVersion(test_fd), nullptr);
	EXPECT_EQ(debug_text, std::string("ZIL_IOCTL_VERSION: ") + std::strerror(ENOMEM) + "\n");
}

TEST_F(Version, replaces_buffers_the_first_reply_left_for_texts_it_sized)
{
	dev.once(ZIL_IOCTL_VERSION, [](Incoming_request &call) {
		auto &v = call.record<zil_version>();
		// Must run before the pointers are set. At this point they are still null, so it only
		// reports the lengths 3, 8 and 11; with the one-byte buffers in place it would write past
		// their ends.
		full_version(call);
		/* buffers of the device's own, too small for the texts */
		v.name = static_cast<char *>(std::malloc(1));
		v.date = static_cast<char *>(std::malloc(1));
		v.desc = static_cast<char *>(std::malloc(1));
		return 0;
	});
	dev.once(ZIL_IOCTL_VERSION, full_version);
	zilVersion *v = zilGetVersion(test_fd);
	ASSERT_NE(v, nullptr);
	EXPECT_STREQ(v->name, "zil");
	EXPECT_STREQ(v->date, "20240101");
	EXPECT_STREQ(v->desc, "Test device");
	zilFreeVersion(v);
	/* The second pass writes into buffers sized from the first reply; the
	 * device's are released (checked by the leak sanitizer). */
	auto second = dev.requests_of(ZIL_IOCTL_VERSION).at(1).sent<zil_version>();
	EXPECT_EQ(second.name_len, 3u);
	EXPECT_EQ(second.desc_len, 11u);
}

TEST_F(Version, is_null_when_a_text_grows_between_the_passes)
{
	dev.once(ZIL_IOCTL_VERSION, full_version);
	dev.once(ZIL_IOCTL_VERSION, [](Incoming_request &call) {
		auto &v = call.record<zil_version>();
		// Writes the true 11 bytes, so the device itself stays within the buffer and only the
		// length claims more.
		full_version(call);
		v.desc_len = 12; /* one more than the buffer was sized for */
		return 0;
	});
	EXPECT_EQ(zilGetVersion(test_fd), nullptr);
}

TEST_F(Version, accepts_a_text_that_shrinks_between_the_passes)
{
	dev.once(ZIL_IOCTL_VERSION, full_version);
	dev.once(ZIL_IOCTL_VERSION, [](Incoming_request &call) {
		full_version(call);
		// Set after full_version, which stores 11. The buffer still holds the whole text, so the
		// library has to end its copy after 4 bytes.
		call.record<zil_version>().desc_len = 4;
		return 0;
	});
	zilVersion *v = zilGetVersion(test_fd);
	ASSERT_NE(v, nullptr);
	EXPECT_STREQ(v->desc, "Test");
	EXPECT_EQ(v->desc_len, 4);
	zilFreeVersion(v);
}

TEST_F(Version, copies_every_byte_of_a_text_that_holds_a_nul)
{
	dev.on(ZIL_IOCTL_VERSION, [](Incoming_request &call) {
		auto &v = call.record<zil_version>();
		// Six bytes: a, b, NUL, c, d, e. The closing terminator of the literal is not among them.
		v.name_len = 6;
		if (v.name)
			std::memcpy(v.name, "ab\0cde", 6);
		return 0;
	});
	zilVersion *v = zilGetVersion(test_fd);
	ASSERT_NE(v, nullptr);
	// Fatal, since the next check reads name_len + 1 = 7 bytes and needs a buffer of that size.
	ASSERT_EQ(v->name_len, 6);
	/* all name_len bytes are the device's, then the terminator */
	EXPECT_EQ(std::string(v->name, 7), std::string("ab\0cde\0", 7));
	EXPECT_STREQ(v->name, "ab");
	zilFreeVersion(v);
}

TEST_F(Version, is_null_without_leaks_when_any_allocation_fails)
{
	dev.on(ZIL_IOCTL_VERSION, full_version);
	// The callback also runs where the query returned null, so zilFreeVersion has to accept a null
	// pointer. Its result tells the sweep whether a version came back.
	unsigned long n = sweep_allocations([] {
		zilVersion *v = zilGetVersion(test_fd);
		zilFreeVersion(v);
		return v != nullptr;
	});
	EXPECT_EQ(n, 8u); /* record, three buffers, result, three copies */
}

TEST_F(Version, refuses_a_length_that_cannot_be_allocated)
{
	dev.on(ZIL_IOCTL_VERSION, [](Incoming_request &call) {
		// 2 to the power of 40 bytes is 1 TiB. The buffer is requested between the passes, so its
		// failure means that the second request is not issued.
		call.record<zil_version>().name_len = 1ull << 40;
		return 0;
	});
	EXPECT_EQ(zilGetVersion(test_fd), nullptr);
	EXPECT_EQ(dev.count(ZIL_IOCTL_VERSION), 1u);
}

TEST_F(Version, macros_of_the_header_name_what_the_library_reports)
{
	// A version change must touch this text, the three number macros and the numbers in the
	// library test below together.
	EXPECT_STREQ(ZIL_VERSION_STRING, "1.3.0");
	zilVersion *v = zilGetLibVersion(-1);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->version_major, ZIL_VERSION_MAJOR);
	EXPECT_EQ(v->version_minor, ZIL_VERSION_MINOR);
	EXPECT_EQ(v->version_patchlevel, ZIL_VERSION_PATCH);
	zilFreeVersion(v);
}

TEST_F(Version, of_the_library_is_1_3_0_without_texts)
{
	zilVersion *v = zilGetLibVersion(-1);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->version_major, 1);
	EXPECT_EQ(v->version_minor, 3);
	EXPECT_EQ(v->version_patchlevel, 0);
	EXPECT_EQ(v->name_len, 0);
	EXPECT_EQ(v->name, nullptr);
	EXPECT_EQ(v->date, nullptr);
	EXPECT_EQ(v->desc, nullptr);
	EXPECT_TRUE(dev.requests().empty());
	zilFreeVersion(v);
	zilFreeVersion(nullptr);
}

TEST_F(Version, interface_request_copies_the_reply_back_also_on_failure)
{
	for (int err : {0, EINVAL}) {
		dev.on(ZIL_IOCTL_SET_VERSION, [err](Incoming_request &call) {
			auto &sv = call.record<zil_set_version>();
			sv.di_major = 1;
			sv.di_minor = 4;
			sv.dd_major = 1;
			sv.dd_minor = 6;
			return -err;
		});
		// Three of the four fields start as -1 and differ from the reply 1, 4, 1, 6, so the checks
		// below show that it was copied back.
		zilSetVersion sv = {1, -1, -1, -1};
		// Returns the negative error itself, unlike zilWaitVBlank, which gives -1 and sets errno.
		EXPECT_EQ(zilSetInterfaceVersion(test_fd, &sv), -err);
		EXPECT_EQ(sv.di_major, 1);
		EXPECT_EQ(sv.di_minor, 4);
		EXPECT_EQ(sv.dd_major, 1);
		EXPECT_EQ(sv.dd_minor, 6);
	}
}

} // namespace
} // namespace Zil::Test
