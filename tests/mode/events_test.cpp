/* Event delivery from the device descriptor to the client's handlers, over
 * a pipe that stands for the descriptor. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

/* What the handlers saw, in order, and the descriptors they were given. */
std::vector<std::string> seen;
// Global because the handlers are plain function pointers without access to the fixture. SetUp()
// empties both lists; tests that clear just seen between cases do not look at this one.
std::vector<int> seen_fds;

// Writes "vblank seq sec.usec data". The microseconds are not padded, so 100 s and 250 us read as
// 100.250, and the data pointer is printed as the integer it carries.
void on_vblank(int fd, unsigned seq, unsigned sec, unsigned usec, void *data)
{
	seen_fds.push_back(fd);
	seen.push_back("vblank " + std::to_string(seq) + " " + std::to_string(sec) + "." +
	               std::to_string(usec) + " " +
	               std::to_string(reinterpret_cast<std::uintptr_t>(data)));
}

void on_flip(int fd, unsigned seq, unsigned sec, unsigned usec, void *data)
{
	seen_fds.push_back(fd);
	seen.push_back("flip " + std::to_string(seq) + " " + std::to_string(sec) + "." +
	               std::to_string(usec) + " " +
	               std::to_string(reinterpret_cast<std::uintptr_t>(data)));
}

// Unlike on_flip, this handler also receives the CRTC, printed ahead of the data so that the texts
// of the two cannot be confused.
void on_flip2(int fd, unsigned seq, unsigned sec, unsigned usec, unsigned crtc, void *data)
{
	seen_fds.push_back(fd);
	seen.push_back("flip2 " + std::to_string(seq) + " " + std::to_string(sec) + "." +
	               std::to_string(usec) + " crtc " + std::to_string(crtc) + " " +
	               std::to_string(reinterpret_cast<std::uintptr_t>(data)));
}

void on_sequence(int fd, std::uint64_t seq, std::uint64_t ns, std::uint64_t data)
{
	seen_fds.push_back(fd);
	seen.push_back("sequence " + std::to_string(seq) + " " + std::to_string(ns) + " " +
	               std::to_string(data));
}

// The fields add up to the stated length: 4 + 4 + 8 + 4 * 4 = 32 bytes. Types 1 (vblank) and 2
// (flip complete) share this layout; 100 and 250 are the time and 51 is the CRTC.
std::vector<std::uint8_t> vblank_record(std::uint32_t type, std::uint32_t seq,
                                        std::uint64_t user_data = 5)
{
	return Record_bytes().u32(type).u32(32).u64(user_data).u32(100).u32(250).u32(seq).u32(51);
}

// Also 32 bytes, 4 + 4 + 8 + 8 + 8, but with a signed 64-bit time and a 64-bit sequence number.
std::vector<std::uint8_t> sequence_record(std::uint64_t seq)
{
	return Record_bytes().u32(3).u32(32).u64(9).s64(123456789).u64(seq);
}

class Events : public ::testing::Test
{
protected:
	// -1 marks an end that is not open, so the close() in TearDown() fails harmlessly for it and
	// cannot hit a descriptor number that was reused.
	int pipe_fds[2] = {-1, -1};
	zilEventContext ctx{};

	void SetUp() override
	{
		ASSERT_EQ(pipe(pipe_fds), 0);
		// Reading an empty pipe then fails at once. A blocking read would hang both the
		// failed-read test and the loop that drains the pipe.
		ASSERT_EQ(fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK), 0);
		seen.clear();
		seen_fds.clear();
		// Starts with each handler set and a version that admits them all; tests take away what
		// they need to.
		ctx.version = 4;
		ctx.vblank_handler = on_vblank;
		ctx.page_flip_handler = on_flip;
		ctx.page_flip_handler2 = on_flip2;
		ctx.sequence_handler = on_sequence;
	}

	void TearDown() override
	{
		close(pipe_fds[0]);
		close(pipe_fds[1]);
	}

	// Joins the records into a single write, so that one handle() call can find them all in one
	// read.
	void send(std::vector<std::vector<std::uint8_t>> const &records)
	{
		std::vector<std::uint8_t> all;
		for (auto const &r : records)
			all.insert(all.end(), r.begin(), r.end());
		ASSERT_EQ(write(pipe_fds[1], all.data(), all.size()),
		          static_cast<ssize_t>(all.size()));
	}

	int handle() { return zilHandleEvent(pipe_fds[0], &ctx); }
};

TEST_F(Events, a_vblank_record_reaches_the_vblank_handler)
{
	ctx.version = 1;
	send({vblank_record(1, 77)});
	EXPECT_EQ(handle(), 0);
	EXPECT_EQ(seen, (std::vector<std::string>{"vblank 77 100.250 5"}));
}

TEST_F(Events, flip_complete_goes_to_the_handler_the_version_admits)
{
	// Version 1 delivers no flip at all, version 2 uses the older handler, and from 3 on
	// page_flip_handler2 is preferred, with the older one as fallback when it is null. A flip that
	// nobody receives still counts as success.
	struct Case {
		int version;
		bool with_handler2;
		std::vector<std::string> expected;
	} const cases[] = {
	        {1, true, {}},
	        {2, true, {"flip 3 100.250 5"}},
	        {3, true, {"flip2 3 100.250 crtc 51 5"}},
	        {3, false, {"flip 3 100.250 5"}},
	        {4, true, {"flip2 3 100.250 crtc 51 5"}},
	};
	for (auto const &c : cases) {
		SCOPED_TRACE(c.version);
		seen.clear();
		ctx.version = c.version;
		ctx.page_flip_handler2 = c.with_handler2 ? on_flip2 : nullptr;
		send({vblank_record(2, 3)});
		EXPECT_EQ(handle(), 0);
		EXPECT_EQ(seen, c.expected);
	}
}

TEST_F(Events, crtc_sequence_needs_version_four)
{
	for (int version : {0, 1, 2, 3, 4, 5}) {
		SCOPED_TRACE(version);
		seen.clear();
		ctx.version = version;
		// 2^40 has no bits in its low half, so a sequence number cut to 32 bits would show up as 0
		// and not as 1099511627776.
		send({sequence_record(1ull << 40)});
		EXPECT_EQ(handle(), 0);
		std::vector<std::string> expected;
		if (version >= 4)
			expected = {"sequence 1099511627776 123456789 9"};
		EXPECT_EQ(seen, expected);
	}
}

TEST_F(Events, version_zero_and_missing_handlers_receive_nothing)
{
	ctx.version = 0;
	// The handlers from SetUp() are still in place, so it is the version alone that holds these
	// back.
	send({vblank_record(1, 1), vblank_record(2, 2)});
	EXPECT_EQ(handle(), 0);
	// The reverse case: version 4 would admit every record here, but each handler is null.
	ctx = {};
	ctx.version = 4;
	send({vblank_record(1, 1), vblank_record(2, 2), sequence_record(3)});
	EXPECT_EQ(handle(), 0);
	EXPECT_TRUE(seen.empty());
}

TEST_F(Events, records_are_dispatched_in_order_and_unknown_types_skipped_by_length)
{
	// 20 bytes long, so the record after it starts at offset 32 + 20 = 52, which is not a multiple
	// of 8. The walk has to go by the stated length and cope with that alignment.
	std::vector<std::uint8_t> unknown = Record_bytes().u32(7).u32(20).u64(0).u32(0);
	send({vblank_record(1, 1), unknown, vblank_record(2, 2), sequence_record(3)});
	EXPECT_EQ(handle(), 0);
	EXPECT_EQ(seen, (std::vector<std::string>{"vblank 1 100.250 5", "flip2 2 100.250 crtc 51 5",
	                                          "sequence 3 123456789 9"}));
}

TEST_F(Events, every_handler_is_given_the_descriptor)
{
	// Two rounds are needed because a flip goes to one of the two flip handlers: on_flip is
	// reached only while page_flip_handler2 is null.
	ctx.page_flip_handler2 = nullptr;
	send({vblank_record(1, 1), vblank_record(2, 2), sequence_record(3)});
	EXPECT_EQ(handle(), 0);
	ctx.page_flip_handler2 = on_flip2;
	send({vblank_record(2, 4)});
	EXPECT_EQ(handle(), 0);
	ASSERT_EQ(seen.size(), 4u);
	EXPECT_EQ(seen_fds, std::vector<int>(4, pipe_fds[0]));
}

TEST_F(Events, short_reads_and_empty_reads)
{
	std::vector<std::uint8_t> four = Record_bytes().u32(1);
	// Half of the eight-byte header. The call consumes these bytes, otherwise the next one could
	// not meet end of file.
	send({four});
	EXPECT_EQ(handle(), -1);
	EXPECT_TRUE(seen.empty());

	close(pipe_fds[1]);
	// Keeps TearDown() from closing the same descriptor twice.
	pipe_fds[1] = -1;
	EXPECT_EQ(handle(), 0); /* end of file: nothing delivered */
}

TEST_F(Events, a_failed_read_gives_minus_one)
{
	EXPECT_EQ(handle(), -1); /* nothing queued on a non-blocking pipe */
	EXPECT_EQ(zilHandleEvent(-1, &ctx), -1);
	EXPECT_TRUE(seen.empty());
}

TEST_F(Events, malformed_lengths_end_the_walk_after_the_records_before)
{
	// Each bad record breaks one rule: 0 would never advance, 4 ends inside the header, 64 exceeds
	// the 16 bytes present, and 16 and 24 lie within the data but fall short of the 32 their types
	// need. The last has no length field at all.
	struct Case {
		char const *name;
		std::vector<std::uint8_t> bad;
	} const cases[] = {
	        {"length 0", Record_bytes().u32(7).u32(0).u64(0)},
	        {"length below the header", Record_bytes().u32(7).u32(4).u64(0)},
	        {"length past the bytes read", Record_bytes().u32(7).u32(64).u64(0)},
	        {"vblank shorter than its layout", Record_bytes().u32(1).u32(16).u64(0)},
	        {"sequence shorter than its layout", Record_bytes().u32(3).u32(24).u64(0).u64(0)},
	        {"header cut off", Record_bytes().u32(1)},
	};
	for (auto const &c : cases) {
		SCOPED_TRACE(c.name);
		seen.clear();
		send({vblank_record(1, 1), c.bad});
		EXPECT_EQ(handle(), -1);
		EXPECT_EQ(seen, (std::vector<std::string>{"vblank 1 100.250 5"}));
		char drain[64];
		// Empties the pipe so that no remains are taken for the start of the next case. The loop
		// ends when the non-blocking read fails.
		while (read(pipe_fds[0], drain, sizeof drain) > 0) {
		}
	}
}

TEST_F(Events, one_call_reads_at_most1024_bytes)
{
	std::vector<std::vector<std::uint8_t>> records;
	for (std::uint32_t i = 0; i < 40; i++) /* 1280 bytes */
		records.push_back(vblank_record(1, i));
	ctx.version = 1;
	send(records);
	EXPECT_EQ(handle(), 0);
	// 1024 / 32 is exactly 32 records, so the limit falls between two records and the second call
	// delivers the other 8.
	EXPECT_EQ(seen.size(), 32u);
	EXPECT_EQ(handle(), 0);
	EXPECT_EQ(seen.size(), 40u);
	EXPECT_EQ(seen.back(), "vblank 39 100.250 5");
}

TEST_F(Events, a_null_context_receives_nothing)
{
	send({vblank_record(1, 1)});
	// Having no context counts as having nobody to deliver to, not as a failure, hence 0.
	EXPECT_EQ(zilHandleEvent(pipe_fds[0], nullptr), 0);
	EXPECT_TRUE(seen.empty());
}

} // namespace
