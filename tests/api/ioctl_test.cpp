/* zilIoctl's retry and the device commands by index. */
#include <cerrno>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

using Request_entry = Api_test;

TEST_F(Request_entry, passes_descriptor_code_and_argument_unchanged)
{
	// Left unset on purpose of the check: only the address is compared, never the content.
	char record[8];
	EXPECT_EQ(zilIoctl(42, 0xC008AB99ul, record), 0);
	ASSERT_EQ(dev.requests().size(), 1u);
	EXPECT_EQ(dev.last().fd, 42);
	EXPECT_EQ(dev.last().code, 0xC008AB99ul);
	EXPECT_EQ(dev.last().arg, record);
}

TEST_F(Request_entry, repeats_a_request_interrupted_or_refused_for_now_without_limit)
{
	// The scripts queue up in this order: 600 EINTR, 600 EAGAIN, then the answer 3, which makes
	// 1201 requests in all. The positive result must come back as it is, not turned into 0.
	dev.fail_times(ZIL_IOCTL_GET_CAP, 600, EINTR);
	dev.fail_times(ZIL_IOCTL_GET_CAP, 600, EAGAIN);
	dev.once(ZIL_IOCTL_GET_CAP, Fake_device::success(3));
	struct zil_get_cap cap = {};

	EXPECT_EQ(zilIoctl(test_fd, ZIL_IOCTL_GET_CAP, &cap), 3);
	EXPECT_EQ(dev.count(ZIL_IOCTL_GET_CAP), 1201u);
	// A repeat has to send the caller's own record again, not a copy.
	for (Request const &r : dev.requests())
		EXPECT_EQ(r.arg, &cap);
}

TEST_F(Request_entry, returns_at_once_on_any_other_error)
{
	for (int err : {EINVAL, ENOMEM, EIO, EBUSY, ENOSYS}) {
		// Without this the size check below would also count the requests of the earlier errors.
		dev.clear_log();
		dev.once(ZIL_IOCTL_GET_CAP, Fake_device::failure(err));
		// Cleared so that a value left by the previous round cannot satisfy the check.
		errno = 0;
		EXPECT_EQ(zilIoctl(test_fd, ZIL_IOCTL_GET_CAP, nullptr), -1);
		EXPECT_EQ(errno, err);
		EXPECT_EQ(dev.requests().size(), 1u);
	}
}

TEST_F(Request_entry, returns_the_first_result_that_is_no_retry_failure)
{
	// Two interruptions are repeated and the EPERM ends the call, which gives three requests. The
	// success queued behind it must stay unused. The code 0x40046446 matches these scripts by its
	// low byte, 0x46.
	dev.fail_times(0x46, 2, EINTR);
	dev.once(0x46, Fake_device::failure(EPERM));
	dev.once(0x46, Fake_device::success());
	EXPECT_EQ(zilIoctl(test_fd, 0x40046446, nullptr), -1);
	EXPECT_EQ(errno, EPERM);
	EXPECT_EQ(dev.requests().size(), 3u);
}

// A plain TEST without the fixture, so no Fake_device is set up here to answer the request.
TEST(Request_entry_without_device, fails_with_the_backend_error)
{
	errno = 0;
	EXPECT_EQ(zilIoctl(test_fd, ZIL_IOCTL_VERSION, nullptr), -1);
	EXPECT_EQ(errno, EIO);
}

// One command function with its arguments and the complete request code it must produce.
struct Command_case {
	char const *name;
	int (*call)(int, unsigned long, void *, unsigned long);
	unsigned long index;
	unsigned long size;
	unsigned long code;
};

using Device_commands = Api_test;

// The code is put together from the direction in the top bits, the size from bit 16 on, the letter
// 0x64 and the number 0x40 + index. For read with index 0x13 and size 24 that is 0x40000000, 0x18,
// 0x64 and 0x53, so 0x40186453.
TEST_F(Device_commands, build_their_code_from_direction_size_and_index)
{
	char data[64] = {};
	// Two rows pin the edges. Size 8193 keeps only its low 13 bits and becomes 1. Index 0xC0 gives
	// 0xC0 + 0x40 = 0x100, whose carry turns the letter 0x64 into 0x65 and leaves number 0.
	Command_case const cases[] = {
	        {"read", zilCommandRead, 0x13, 24, 0x40186453},
	        {"write", zilCommandWrite, 0x13, 24, 0x80186453},
	        {"write-read", zilCommandWriteRead, 0x13, 24, 0xC0186453},
	        {"size cut to 13 bits", zilCommandRead, 0x00, (1ul << 13) + 1, 0x40016440},
	        {"index spills into the type letter", zilCommandWriteRead, 0xC0, 8, 0xC0086500},
	        {"last command", zilCommandWrite, 0x5F, 4, 0x8004649F},
	};
	for (Command_case const &c : cases) {
		dev.clear_log();
		EXPECT_EQ(c.call(test_fd, c.index, data, c.size), 0) << c.name;
		ASSERT_EQ(dev.requests().size(), 1u) << c.name;
		EXPECT_EQ(dev.last().code, c.code) << c.name << std::hex << " " << dev.last().code;
		EXPECT_EQ(dev.last().arg, data) << c.name;
		EXPECT_EQ(dev.last().fd, test_fd) << c.name;
	}
}

TEST_F(Device_commands, none_sends_no_record)
{
	// Index 5 becomes number 0x45; the size bits stay zero and the direction bits are those of a
	// request without data.
	EXPECT_EQ(zilCommandNone(test_fd, 5), 0);
	EXPECT_EQ(dev.last().code, 0x20006445u);
	EXPECT_EQ(dev.last().arg, nullptr);
}

TEST_F(Device_commands, report_failure_as_negated_errno)
{
	char data[8];
	// Index 5 gives all four commands the number 0x45, so a single script fails every one of them,
	// whatever their direction and size.
	dev.fail(0x45, EINVAL);
	EXPECT_EQ(zilCommandNone(test_fd, 5), -EINVAL);
	EXPECT_EQ(zilCommandRead(test_fd, 5, data, 8), -EINVAL);
	EXPECT_EQ(zilCommandWrite(test_fd, 5, data, 8), -EINVAL);
	EXPECT_EQ(zilCommandWriteRead(test_fd, 5, data, 8), -EINVAL);
}

TEST_F(Device_commands, are_repeated_through_the_request_entry)
{
	char data[8];
	// Index 6 is number 0x46. Three refusals and the unscripted success after them make four
	// requests.
	dev.fail_times(0x46, 3, EAGAIN);
	EXPECT_EQ(zilCommandWriteRead(test_fd, 6, data, 8), 0);
	EXPECT_EQ(dev.count(0x46), 4u);
}

} // namespace
} // namespace Zil::Test
