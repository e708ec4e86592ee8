/* zilWaitVBlank: its own retry loop on EINTR with a time limit, no retry on
 * EAGAIN, and bit 0 of the request type cleared after every attempt. */
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "api/api_fixture.h"
#include "support/stderr_capture.h"

namespace Zil::Test
{
namespace
{

/* A monotonic clock that reads from a script; it fails once the script is
 * used up. */
std::deque<timespec> clock_script;

// Each reading uses up one script entry, so the entries a test supplies fix how many times the
// code may read the clock: one reading too many gets -1 and EINVAL.
int scripted_clock(timespec *now)
{
	if (clock_script.empty()) {
		errno = EINVAL;
		return -1;
	}
	*now = clock_script.front();
	clock_script.pop_front();
	return 0;
}

class Vblank : public Api_test
{
protected:
	void SetUp() override
	{
		// The script is global, so entries left by an earlier test would shift the times of the
		// next one.
		clock_script.clear();
		zil_clock_set(scripted_clock);
	}

	static void clock_reads(std::initializer_list<timespec> times)
	{
		clock_script.insert(clock_script.end(), times);
	}

	static zil_wait_vblank request(uint32_t type)
	{
		zil_wait_vblank vbl;
		std::memset(&vbl, 0, sizeof(vbl));
		vbl.request.type = type;
		vbl.request.sequence = 1;
		return vbl;
	}
};

TEST_F(Vblank, succeeds_after_one_attempt_and_clears_bit_0)
{
	// One reading is enough: the start time is taken before the attempt, and a success is not
	// followed by another.
	clock_reads({{10, 0}});
	dev.on(ZIL_IOCTL_WAIT_VBLANK, Fake_device::reply<zil_wait_vblank>(
	                                      [](zil_wait_vblank &v) { v.reply.tval_sec = 1234; }));
	zil_wait_vblank vbl = request(0x21);
	EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), 0);
	ASSERT_EQ(dev.requests().size(), 1u);
	EXPECT_EQ(dev.last().code, 0xC018643Au);
	// The caller's own record is sent, not a copy, so the reply lands in it directly.
	EXPECT_EQ(dev.last().arg, &vbl);
	EXPECT_EQ(dev.last().sent<zil_wait_vblank>().request.type, 0x21u);
	EXPECT_EQ(vbl.request.type, 0x20u);
	EXPECT_EQ(vbl.reply.tval_sec, 1234);
}

TEST_F(Vblank, repeats_an_interrupted_wait_without_bit_0)
{
	// One reading for the start and one after each of the two interruptions; the third attempt
	// succeeds by default. The types sent are 1, 0, 0.
	clock_reads({{10, 0}, {10, 1000}, {10, 2000}});
	dev.fail_times(ZIL_IOCTL_WAIT_VBLANK, 2, EINTR);
	zil_wait_vblank vbl = request(0x1);
	EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), 0);
	auto reqs = dev.requests_of(ZIL_IOCTL_WAIT_VBLANK);
	ASSERT_EQ(reqs.size(), 3u);
	EXPECT_EQ(reqs[0].sent<zil_wait_vblank>().request.type, 0x1u);
	EXPECT_EQ(reqs[1].sent<zil_wait_vblank>().request.type, 0x0u);
	EXPECT_EQ(reqs[2].sent<zil_wait_vblank>().request.type, 0x0u);
	EXPECT_EQ(vbl.request.type, 0u);
}

TEST_F(Vblank, gives_up_on_other_errors_after_one_attempt)
{
	for (int err : {EAGAIN, EINVAL, EIO}) {
		dev.clear_log();
		clock_reads({{10, 0}});
		dev.once(ZIL_IOCTL_WAIT_VBLANK, Fake_device::failure(err));
		// 0x3 ends as 0x2, which shows that no other bit is cleared, also after a failure.
		zil_wait_vblank vbl = request(0x3);
		EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), -1) << err;
		EXPECT_EQ(errno, err);
		EXPECT_EQ(dev.requests().size(), 1u) << err;
		EXPECT_EQ(vbl.request.type, 0x2u) << err;
	}
}

TEST_F(Vblank, times_out_with_EBUSY_a_second_after_the_start)
{
	// The start at 10.000000500 sets the limit to 11.000000500. The reading 11.000000499 after the
	// second attempt still allows a third; 11.000000500 ends the wait, so reaching the limit
	// counts as too late.
	clock_reads({{10, 500}, {10, 900}, {11, 499}, {11, 500}});
	dev.fail(ZIL_IOCTL_WAIT_VBLANK, EINTR);
	zil_wait_vblank vbl = request(0);
	EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), -1);
	EXPECT_EQ(errno, EBUSY);
	EXPECT_EQ(dev.count(ZIL_IOCTL_WAIT_VBLANK), 3u);
	EXPECT_TRUE(clock_script.empty());
}

TEST_F(Vblank, keeps_waiting_through_the_second_after_the_deadline)
{
	/* Deadline 11.000000500: in second 12 neither time-out condition holds;
	 * the wait ends once second 13 is reached. */
	clock_reads({{10, 500}, {12, 0}, {12, 999999999}, {13, 0}});
	dev.fail(ZIL_IOCTL_WAIT_VBLANK, EINTR);
	zil_wait_vblank vbl = request(0);
	EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), -1);
	EXPECT_EQ(errno, EBUSY);
	EXPECT_EQ(dev.count(ZIL_IOCTL_WAIT_VBLANK), 3u);
}

TEST_F(Vblank, reports_a_clock_failure_without_a_request)
{
	// The script is empty, so the very first reading fails. The wait must stop before the request,
	// which leaves bit 0 set.
	Stderr_capture capture;
	zil_wait_vblank vbl = request(1);
	errno = 0;
	EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), -1);
	EXPECT_EQ(capture.text(),
	          std::string("clock_gettime failed: ") + std::strerror(EINVAL) + "\n");
	EXPECT_TRUE(dev.requests().empty());
	EXPECT_EQ(vbl.request.type, 1u);
}

TEST_F(Vblank, reports_a_clock_failure_during_the_retries)
{
	// Covers the start only: the reading after the first EINTR fails, and the wait ends instead of
	// going on without a limit.
	clock_reads({{10, 0}});
	dev.fail(ZIL_IOCTL_WAIT_VBLANK, EINTR);
	Stderr_capture capture;
	zil_wait_vblank vbl = request(0);
	EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), -1);
	EXPECT_EQ(capture.text(),
	          std::string("clock_gettime failed: ") + std::strerror(EINVAL) + "\n");
	EXPECT_EQ(dev.count(ZIL_IOCTL_WAIT_VBLANK), 1u);
}

TEST_F(Vblank, real_clock_allows_an_interrupted_wait_to_finish)
{
	// Null brings back the real clock. The 50 interruptions must fit in the one-second limit;
	// attempt 51 succeeds.
	zil_clock_set(nullptr);
	dev.fail_times(ZIL_IOCTL_WAIT_VBLANK, 50, EINTR);
	zil_wait_vblank vbl = request(0);
	EXPECT_EQ(zilWaitVBlank(test_fd, &vbl), 0);
	EXPECT_EQ(dev.count(ZIL_IOCTL_WAIT_VBLANK), 51u);
}

} // namespace
} // namespace Zil::Test
