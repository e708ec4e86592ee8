/*
 * Checks what log calls produce and where it goes. A capture object collects the lines as level
 * and text for comparison, and its flag decides whether they also reach standard error. Later
 * tests switch the log target to nothing or to a file, and cover a file descriptor taken over by a
 * client and a file that cannot be opened. Their fixture restores the standard error target at the
 * end, as the target outlasts the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/base/descriptor_floor.h"
#include "host/base/settings.h"
#include "host/testing/test_log.h"
#include "vfs_scratch.h"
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
	// The captured text has no "Error: " prefix; the level is kept apart, and the prefix appears
	// in what is written out.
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
	// The number expected next from each thread. Lines of different threads may mix freely; within
	// one thread 0 to 199 must come in order.
	std::vector<int> next(8, 0);
	for (Line const &line : lines) {
		int t = -1, i = -1;
		ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d", &t, &i), 2);
		ASSERT_GE(t, 0);
		ASSERT_LT(t, 8);
		EXPECT_EQ(i, next[t]++); /* each thread's lines in its order */
	}
}

namespace
{

namespace Settings = Orvane::Host::Settings;
using Target = Settings::Log_target;

/* Lines go where the test's target says; back to standard error after. */
struct Log_target_test : testing::Test {
	Vfs_test::Scratch scratch;

	// Runs before scratch is destroyed, so the log has moved off a file in there by then.
	void TearDown() override { Settings::set_log_target({Target::Kind::standard_error, {}}); }

	static std::string text_of(std::string const &path)
	{
		std::ifstream in(path);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	/* the descriptor number that holds the file open, -1 when none */
	static int descriptor_of(std::string const &path)
	{
		// Each entry is named after a descriptor number and links to what it has open; path must
		// match the kernel's spelling of it.
		for (auto const &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
			std::error_code ec;
			if (std::filesystem::read_symlink(entry.path(), ec) == path)
				return std::stoi(entry.path().filename());
		}
		return -1;
	}
};

} // namespace

TEST_F(Log_target_test, off_writes_nothing_and_captures_still_see_the_lines)
{
	Settings::set_log_target({Target::Kind::off, {}});
	testing::internal::CaptureStderr();
	{
		Capture capture(false);
		Orvane::error("not shown");
		EXPECT_EQ(capture.take().size(), 1u);
	}
	Orvane::warning("not shown either");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Log_target_test, a_file_takes_the_lines_unchanged_and_appends_to_what_it_holds)
{
	std::string const path = scratch.at("zil.log");
	scratch.make_file("zil.log", "earlier\n");
	Settings::set_log_target({Target::Kind::file, path});
	testing::internal::CaptureStderr();
	Orvane::error("first");
	Orvane::warning("second");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	// Read while the log is still in use, so the lines must have reached the file by the time the
	// calls return.
	EXPECT_EQ(text_of(path), "earlier\nError: first\nWarning: second\n");
	int const fd = descriptor_of(path);
	EXPECT_GE(fd, Orvane::Host::descriptor_floor) << "kept above the floor";
}

TEST_F(Log_target_test, a_log_descriptor_number_that_names_another_file_now_is_neither_written_nor_closed)
{
	std::string const path = scratch.at("zil.log");
	Settings::set_log_target({Target::Kind::file, path});
	Orvane::error("first");
	int const fd = descriptor_of(path);
	ASSERT_GE(fd, 0);
	/* a client puts its own file on the number */
	scratch.make_file("client", "");
	int const client = ::open(scratch.at("client").c_str(), O_WRONLY | O_APPEND);
	ASSERT_GE(client, 0);
	// dup2 closes the log's file at this number and puts the client's there, so the number stays
	// valid but means another file.
	ASSERT_EQ(::dup2(client, fd), fd);
	::close(client);

	// Has to notice the exchange and reach the log's own file again, without a write to the
	// client's.
	Orvane::error("second");
	// Giving up the file target must leave the number open, as it belongs to the client now; fcntl
	// confirms that below.
	Settings::set_log_target({Target::Kind::standard_error, {}});
	testing::internal::CaptureStderr();
	Orvane::error("third");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: third\n");

	EXPECT_EQ(text_of(scratch.at("client")), "") << "the client's file got a line";
	EXPECT_EQ(text_of(path), "Error: first\nError: second\n");
	EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the client's number was closed";
	::close(fd);
}

TEST_F(Log_target_test, a_file_that_cannot_be_opened_is_said_once_and_standard_error_takes_the_lines)
{
	std::string const path = scratch.at("missing/zil.log");
	Settings::set_log_target({Target::Kind::file, path});
	// Started after the target is set, and the notice still shows up in it: the file is tried with
	// the first line, not when the target is chosen.
	testing::internal::CaptureStderr();
	Orvane::error("first");
	Orvane::error("second");
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "Error: log file '" + path + "' cannot be opened (" + std::strerror(ENOENT) +
	                  "): lines go to standard error\nError: first\nError: second\n");
}
