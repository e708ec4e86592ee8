#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/testing/test_log.h"
#include "orvane/log.h"

using Orvane::Log;
using Orvane::Host::Test_log::Capture;
using Orvane::Host::Test_log::Line;

TEST(Log, pieces_are_printed_back_to_back)
{
	Capture capture;
	Orvane::error("a", 1, " ", -2, " ", Orvane::Hex(255), " ", true, " ", 'c', " ",
	              std::uint64_t(18446744073709551615ULL));
	Orvane::warning("null ", static_cast<char const *>(nullptr), " ", Orvane::Hex(0));
	std::vector<Line> lines = capture.take();
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], (Line{Log::Level::ERROR, "a1 -2 0xff true c 18446744073709551615"}));
	EXPECT_EQ(lines[1], (Line{Log::Level::WARNING, "null <null> 0x0"}));
}

TEST(Log, pointers_print_in_hexadecimal)
{
	Capture capture;
	Orvane::error(reinterpret_cast<void const *>(0x1234));
	EXPECT_EQ(capture.take().at(0).text, "0x1234");
}

TEST(Log, lines_go_to_standard_error_with_their_prefix)
{
	testing::internal::CaptureStderr();
	{
		Capture capture(false);
		Orvane::error("first");
		Orvane::warning("second");
		EXPECT_EQ(capture.take().size(), 2u);
	}
	Orvane::error("third");
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Error: first\nWarning: second\nError: third\n");
}

TEST(Log, quiet_capture_keeps_standard_error_clean)
{
	testing::internal::CaptureStderr();
	{
		Capture capture(true);
		Orvane::error("hidden");
		EXPECT_EQ(capture.take().size(), 1u);
	}
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Log, lines_of_many_threads_stay_whole)
{
	Capture capture;
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
		threads.emplace_back([t] {
			for (int i = 0; i < 200; i++)
				Orvane::warning("thread ", t, " line ", i);
		});
	for (auto &thread : threads)
		thread.join();
	std::vector<Line> lines = capture.take();
	ASSERT_EQ(lines.size(), 1600u);
	std::vector<int> next(8, 0);
	for (Line const &line : lines) {
		int t = -1, i = -1;
		ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d", &t, &i), 2);
		ASSERT_GE(t, 0);
		ASSERT_LT(t, 8);
		EXPECT_EQ(i, next[t]++); /* each thread's lines in its order */
	}
}
