/*
 * Generic requests: version, capabilities, buffer close and sharing
 * through descriptor 44, sync objects, and the refusals.
 */
#include <cstring>

#include "backend_fixture.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;

// Each test fills one request record, hands it to request() and checks the return value, errno,
// the fields written back and, for most refusals, the exact log lines. Records start with odd
// values such as 0x99 or -1, so that an unwanted write shows. Descriptor 44 is what the sharing
// tests have in common: an export decides which handle it stands for, and later imports and
// zil_lseek go by that. The sync object tests count on a backend that has not yet handed out any
// such object.
class Generic : public Backend_test
{
};

TEST_F(Generic, version_names_i915_and_hands_out_empty_texts)
{
	zil_version version{};
	// No version number is written by the request, so -7 must still be there afterwards.
	version.version_major = -7;
	ASSERT_EQ(request(ZIL_IOCTL_VERSION, &version), 0);
	// The length counts the terminating null: four letters of "i915" and one more make 5. With a
	// null name and length 0 this call only asks for the size.
	EXPECT_EQ(version.name_len, 5u);
	EXPECT_EQ(version.version_major, -7);
	EXPECT_EQ(version.date_len, 0u);
	ASSERT_NE(version.date, nullptr);
	ASSERT_NE(version.desc, nullptr);
	// The request replaced the null pointers with texts that now belong to the caller, who
	// releases them with std::free.
	std::free(version.date);
	std::free(version.desc);

	char name[8];
	std::memset(name, '#', sizeof(name));
	char date[4] = "abc";
	// The second call reuses the record, whose date and desc still point to freed texts. Both must
	// be set anew, because a pointer that is not null is taken as the caller's own text and kept.
	version.name = name;
	version.name_len = sizeof(name);
	version.date = date;
	version.desc = nullptr;
	ASSERT_EQ(request(ZIL_IOCTL_VERSION, &version), 0);
	EXPECT_STREQ(name, "i915");
	// With room for 8 bytes just the 5 of the name are written, so index 5 still holds the fill
	// byte.
	EXPECT_EQ(name[5], '#');
	EXPECT_EQ(version.date, date) << "a given text stays";
	ASSERT_NE(version.desc, nullptr);
	std::free(version.desc);
}

TEST_F(Generic, version_copies_no_more_name_bytes_than_there_is_room_for)
{
	char name[8];
	std::memset(name, '#', sizeof(name));
	// Giving both texts keeps the request from allocating any, so there is nothing to free at the
	// end.
	char date[1], desc[1];
	zil_version version{};
	version.name = name;
	version.name_len = 2;
	version.date = date;
	version.desc = desc;
	ASSERT_EQ(request(ZIL_IOCTL_VERSION, &version), 0);
	// The full length comes back although only 2 bytes fitted, which lets a caller notice the cut.
	// The copy has no terminating null: 'i' and '9' are followed by the untouched '#'.
	EXPECT_EQ(version.name_len, 5u);
	EXPECT_EQ(std::string(name, 3), "i9#");
}

TEST_F(Generic, get_cap_answers_prime_import_only)
{
	zil_get_cap cap{ZIL_CAP_PRIME, 0};
	ASSERT_EQ(request(ZIL_IOCTL_GET_CAP, &cap), 0);
	EXPECT_EQ(cap.value, 1u);

	Capture capture;
	// The refused capability is given in hex but logged in decimal: 0x11 appears as 17.
	zil_get_cap other{0x11, 0x99};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_GET_CAP, &other), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(other.value, 0x99u);
	EXPECT_EQ(texts(capture.take()),
	          std::vector<std::string>{"generic ioctl ZIL_IOCTL_GET_CAP not supported 17"});
}

TEST_F(Generic, flink_names_44_for_any_handle)
{
	// 12345 was never handed out, so the loop shows that the handle is not looked up before the
	// name is given.
	for (std::uint32_t handle : {create(4096), 12345u}) {
		zil_gem_flink flink{handle, 0};
		ASSERT_EQ(request(ZIL_IOCTL_GEM_FLINK, &flink), 0);
		EXPECT_EQ(flink.name, 44u);
	}
}

TEST_F(Generic, gem_open_is_refused_with_its_line)
{
	Capture capture;
	// Both values return in the line in different bases: 42 as name=0x2a and 7 in decimal.
	zil_gem_open open{42, 7, 0};
	EXPECT_EQ(request(ZIL_IOCTL_GEM_OPEN, &open), -1);
	EXPECT_EQ(texts(capture.take()),
	          std::vector<std::string>{
	                  "generic ioctl ZIL_IOCTL_GEM_OPEN not supported 7 name=0x2a"});
}

TEST_F(Generic, prime_import_gives_the_handle_exported_last)
{
	// The starting handle 0xffff proves that the import writes its answer even when that answer is
	// 0.
	zil_prime_handle import{0xffff, 0, 44};
	ASSERT_EQ(request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &import), 0);
	EXPECT_EQ(import.handle, 0u) << "nothing exported yet";

	std::uint32_t const a = create(4096);
	std::uint32_t const b = create(4096);
	// Both exports answer with the same descriptor, so the number cannot tell the buffers apart.
	// An import has to follow its export before the next one takes the descriptor over.
	for (std::uint32_t handle : {a, b}) {
		zil_prime_handle exported{handle, 0, -1};
		ASSERT_EQ(request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &exported), 0);
		EXPECT_EQ(exported.fd, 44);
		ASSERT_EQ(request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &import), 0);
		EXPECT_EQ(import.handle, handle);
	}
}

TEST_F(Generic, prime_import_after_the_exported_buffer_was_closed_gives_its_stale_handle)
{
	std::uint32_t const handle = create(4096);
	zil_prime_handle exported{handle, 0, -1};
	ASSERT_EQ(request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &exported), 0);
	// Closing the buffer does not clear the handle remembered for descriptor 44, so the import
	// below still succeeds.
	ASSERT_EQ(close(handle), 0);

	zil_prime_handle import{0, 0, 44};
	ASSERT_EQ(request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &import), 0);
	EXPECT_EQ(import.handle, handle);
	/* the stale handle names no buffer */
	errno = 0;
	EXPECT_EQ(zil_lseek(44, 0, SEEK_END), -1);
	EXPECT_EQ(errno, EINVAL);
}

TEST_F(Generic, prime_export_of_an_unknown_handle_fails)
{
	std::uint32_t const handle = create(4096);
	zil_prime_handle exported{handle, 0, -1};
	ASSERT_EQ(request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &exported), 0);
	// The good export before this one gives descriptor 44 a known handle. Without it the last
	// check could not tell an unchanged state from an overwritten one.
	zil_prime_handle unknown{handle + 50, 0, -1};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &unknown), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(unknown.fd, -1);
	zil_prime_handle import{0, 0, 44};
	ASSERT_EQ(request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &import), 0);
	EXPECT_EQ(import.handle, handle) << "a failed export changes nothing";
}

TEST_F(Generic, prime_import_of_another_descriptor_is_refused_with_its_line)
{
	Capture capture;
	zil_prime_handle import{5, 0, 43};
	EXPECT_EQ(request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &import), -1);
	EXPECT_EQ(import.handle, 5u);
	auto const lines = texts(capture.take());
	ASSERT_EQ(lines.size(), 1u);
	// The hex value after this text is not fixed by the test, so only the beginning of the line
	// and the descriptor at its end are compared.
	std::string const head = "generic ioctl ZIL_IOCTL_PRIME_FD_TO_HANDLE not supported 0x";
	EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
	EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " 43") << lines[0];
}

TEST_F(Generic, sync_object_handles_search_upward_from_the_last_one)
{
	auto create_sync = [] {
		zil_syncobj_create arg{0, 0};
		EXPECT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &arg), 0);
		return arg.handle;
	};
	// The result is returned instead of checked here, because some callers expect the call to
	// fail.
	auto destroy_sync = [](std::uint32_t handle) {
		zil_syncobj_destroy arg{handle, 0};
		return request(ZIL_IOCTL_SYNCOBJ_DESTROY, &arg);
	};
	EXPECT_EQ(create_sync(), 1u);
	EXPECT_EQ(create_sync(), 2u);
	EXPECT_EQ(destroy_sync(2), 0);
	// The search begins at the handle given last. That is 2, which is free again, so 2 is given
	// once more.
	EXPECT_EQ(create_sync(), 2u);
	EXPECT_EQ(destroy_sync(1), 0);
	// Handle 1 is free, but the search begins at 2, finds it taken and goes up to 3. A freed lower
	// handle is not picked up at once.
	EXPECT_EQ(create_sync(), 3u);

	errno = 0;
	EXPECT_EQ(destroy_sync(1), -1);
	EXPECT_EQ(errno, EINVAL);
	/* the reserved entry goes like any other */
	EXPECT_EQ(destroy_sync(0), 0);
	EXPECT_EQ(destroy_sync(0), -1);
}

TEST_F(Generic, sync_object_with_flags_is_refused)
{
	Capture capture;
	zil_syncobj_create arg{0x77, 1};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &arg), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(arg.handle, 0x77u);
	EXPECT_EQ(texts(capture.take()),
	          std::vector<std::string>{"_generic_syncobj_create unsupported flags"});
}

TEST_F(Generic, sync_object_wait_checks_every_handle)
{
	zil_syncobj_create created{0, 0};
	ASSERT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &created), 0);

	zil_syncobj_wait wait{};
	// With a count of 0 the address does not matter, so null is accepted.
	wait.handles = 0;
	wait.count_handles = 0;
	EXPECT_EQ(request(ZIL_IOCTL_SYNCOBJ_WAIT, &wait), 0) << "no handles, null address";

	// Handle 0 was not created here, yet it passes as known because its reserved entry exists from
	// the beginning.
	std::uint32_t known[] = {created.handle, 0};
	wait.handles = reinterpret_cast<std::uintptr_t>(known);
	wait.count_handles = 2;
	wait.first_signaled = 0x77;
	EXPECT_EQ(request(ZIL_IOCTL_SYNCOBJ_WAIT, &wait), 0);
	EXPECT_EQ(wait.first_signaled, 0x77u) << "nothing is written back";

	// The unknown handle 99 stands between two known ones, so a check of just the first or the
	// last would miss it.
	std::uint32_t mixed[] = {created.handle, 99, 0};
	wait.handles = reinterpret_cast<std::uintptr_t>(mixed);
	wait.count_handles = 3;
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_SYNCOBJ_WAIT, &wait), -1);
	EXPECT_EQ(errno, EINVAL);
}

TEST_F(Generic, gem_close_releases_the_buffer)
{
	std::uint32_t const handle = create(4096);
	EXPECT_EQ(backend().buffer_count(), 1u);
	zil_gem_close arg{handle, 0};
	EXPECT_EQ(request(ZIL_IOCTL_GEM_CLOSE, &arg), 0);
	// The count falls from 1 to 0, so closing the only handle gives up the buffer as well.
	EXPECT_EQ(backend().buffer_count(), 0u);
}

TEST_F(Generic, unserved_numbers_are_refused_with_their_number_in_hex)
{
	struct Case {
		unsigned number;
		char const *line;
	};
	Case const cases[] = {{0x01, "Unhandled generic ZIL ioctl:0x1"},
	                      {0x1e, "Unhandled generic ZIL ioctl:0x1e"},
	                      {0x3f, "Unhandled generic ZIL ioctl:0x3f"},
	                      {0xa1, "Unhandled generic ZIL ioctl:0xa1"},
	                      {0xc1, "Unhandled generic ZIL ioctl:0xc1"},
	                      {0xff, "Unhandled generic ZIL ioctl:0xff"}};
	for (Case const &c : cases) {
		Capture capture;
		// The record is as large as the 64 bytes encoded in the request code, so a transfer of the
		// whole record stays inside it.
		unsigned char record[64] = {};
		errno = 0;
		EXPECT_EQ(request(ZIL_IOC(ZIL_IOC_READWRITE, c.number, 64), record), -1);
		EXPECT_EQ(errno, EINVAL);
		EXPECT_EQ(texts(capture.take()), std::vector<std::string>{c.line});
	}
}
