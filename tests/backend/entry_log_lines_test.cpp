/*
 * The backend's log lines with their levels: each condition writes exactly
 * one line, at error level or, for the CPU mapping's unmap refusals and a
 * chunk without its range, at warning level.
 */
#include <functional>

#include "backend_fixture.h"

using namespace Zil::Test;
using Orvane::Log;
using Orvane::Host::Test_log::Capture;
using Orvane::Host::Test_log::Line;

namespace
{

// Lower case without padding, to match the log's form: 8192 gives 0x2000. The cast keeps the
// argument in step with the format whatever type uint64_t is.
std::string hex(std::uint64_t value)
{
	char buf[32];
	std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(value));
	return buf;
}

} // namespace

class Entry_log_lines : public Backend_test
{
protected:
	/* Runs act and returns the lines that it wrote. */
	std::vector<Line> lines_of(std::function<void()> const &act)
	{
		// Capturing starts right before act, so lines written by earlier setup are not counted.
		Capture capture;
		act();
		return capture.take();
	}
};

TEST_F(Entry_log_lines, each_condition_writes_one_line_at_its_level)
{
	// Stays mapped through the whole table: the zil_munmap cases use its address, and the
	// GEM_CLOSE case derives an unknown handle from its own.
	std::uint32_t const mapped = create(8192);
	char *const at = static_cast<char *>(map(mapped));
	ASSERT_NE(at, nullptr);

	// The label is printed when a case fails; act runs later, inside the loop, not while the table
	// is built.
	struct Case {
		char const *what;
		std::function<void()> act;
		Line expected;
	};
	Case const cases[] = {
	        {"GEM_CREATE of a rounded size 0",
	         [] {
		         // Zero stays zero when rounded up to whole pages, so the request gets as far as
		         // the allocation and the line reports 0KB.
		         zil_i915_gem_create arg{0, 0, 0};
		         request(ZIL_IOCTL_I915_GEM_CREATE, &arg);
	         },
	         {Log::Level::ERROR, "VRAM allocation of size 0KB failed"}},
	        {"GEM_CLOSE of an unknown handle",
	         [&] { close(mapped + 100); },
	         {Log::Level::ERROR,
	          "_free_buffer: invalid handle " + std::to_string(mapped + 100)}},
	        {"SW_FINISH",
	         [] {
		         zil_i915_gem_sw_finish arg{1};
		         request(ZIL_IOCTL_I915_GEM_SW_FINISH, &arg);
	         },
	         {Log::Level::ERROR, "_device_gem_sw_finish called - unsupported"}},
	        {"MMAP_OFFSET",
	         [] {
		         // The expected text speaks of mmap_gtt although the request is MMAP_OFFSET, which
		         // matters when searching a log for it.
		         zil_i915_gem_mmap_offset arg{};
		         request(ZIL_IOCTL_I915_GEM_MMAP_OFFSET, &arg);
	         },
	         {Log::Level::ERROR, "_device_gem_mmap_gtt not implemented"}},
	        {"zil_mmap",
	         [] { zil_mmap(nullptr, 4096, 0, 0, 44, 0); },
	         {Log::Level::ERROR, "zil_mmap called not implemented"}},
	        {"zil_munmap with another length",
	         [&] { zil_munmap(at, 4096); },
	         {Log::Level::WARNING, "operator() size mismatch"}},
	        {"zil_munmap of an unknown address",
	         [&] { zil_munmap(at + 4096, 8192); },
	         {Log::Level::WARNING, "unmap_buffer unknown region " +
	                                       hex(reinterpret_cast<std::uintptr_t>(at + 4096)) +
	                                       "+0x2000"}},
	        {"GEM_OPEN",
	         [] {
		         // The line prints the fields in the other order: first the second one in decimal
		         // (3), then the name in hexadecimal (0x10).
		         zil_gem_open arg{0x10, 3, 0};
		         request(ZIL_IOCTL_GEM_OPEN, &arg);
	         },
	         {Log::Level::ERROR, "generic ioctl ZIL_IOCTL_GEM_OPEN not supported 3 name=0x10"}},
	        {"GET_CAP of another capability",
	         [] {
		         zil_get_cap arg{6, 0};
		         request(ZIL_IOCTL_GET_CAP, &arg);
	         },
	         {Log::Level::ERROR, "generic ioctl ZIL_IOCTL_GET_CAP not supported 6"}},
	        {"SYNCOBJ_CREATE with flags",
	         [] {
		         // The second field holds the flags; the first is the handle, which the request
		         // would fill in.
		         zil_syncobj_create arg{0, 2};
		         request(ZIL_IOCTL_SYNCOBJ_CREATE, &arg);
	         },
	         {Log::Level::ERROR, "_generic_syncobj_create unsupported flags"}},
	        {"an unserved generic request",
	         [] {
		         unsigned char record[16] = {};
		         // 0x2f lies below the command base of 0x40 and is therefore generic. The device
		         // command with the same number would be sent as 0x6f.
		         request(ZIL_IOC(ZIL_IOC_READWRITE, 0x2f, 16), record);
	         },
	         {Log::Level::ERROR, "Unhandled generic ZIL ioctl:0x2f"}},
	};
	// Comparing whole lists checks the number of lines, the level and the text at once.
	for (Case const &c : cases)
		EXPECT_EQ(lines_of(c.act), std::vector<Line>{c.expected}) << c.what;

	/* the import refusal carries a code address: its level and frame */
	std::vector<Line> const refused = lines_of([] {
		// Kept out of the table because the address in its line differs between builds and runs,
		// so only the parts around it can be compared.
		zil_prime_handle arg{0, 0, 45};
		request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &arg);
	});
	// Stops here if the count is wrong, as the checks below index the first line.
	ASSERT_EQ(refused.size(), 1u);
	EXPECT_EQ(refused[0].level, Log::Level::ERROR);
	std::string const head = "generic ioctl ZIL_IOCTL_PRIME_FD_TO_HANDLE not supported 0x";
	// Searching backwards from position 0 can only match at the start, so this is a test for the
	// prefix.
	EXPECT_EQ(refused[0].text.rfind(head, 0), 0u) << refused[0].text;
	// The prefix ends in 0x, so a null address would go on with a zero and the space before 45.
	// Any other address starts with a non-zero digit.
	EXPECT_NE(refused[0].text.substr(head.size(), 2), "0 ") << "a null return address";
	EXPECT_EQ(refused[0].text.substr(refused[0].text.size() - 3), " 45") << refused[0].text;
}

TEST_F(Entry_log_lines, teardown_with_chunks_writes_the_registry_line_at_error_level)
{
	// Leaves a chunk in the backend, which is what the teardown inside zil_init complains about.
	// The capture starts afterwards, so only lines from zil_init are compared.
	create(4096);
	Capture capture;
	zil_init();
	EXPECT_EQ(capture.take(), (std::vector<Line>{{Log::Level::ERROR,
	                                              "ID space not empty at destruction time"}}));
}

TEST_F(Entry_log_lines, teardown_without_chunks_writes_nothing)
{
	// The counterpart to the test above: a sync object is left over but no buffer was made, so the
	// registry has nothing to report.
	zil_syncobj_create sync{0, 0};
	ASSERT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &sync), 0);
	Capture capture;
	zil_init();
	EXPECT_TRUE(capture.take().empty());
}

// Checks only the count and the level; the text is compared in the Entry_before_init test of the
// same condition.
TEST(Entry_log_lines_before_init, zil_init_without_dev_gpu_writes_an_error_line)
{
	expect_in_fresh_process([]() -> std::string {
		Orvane::Host::Settings::set_dev_gpu(false);
		Capture capture;
		zil_init();
		std::vector<Line> const lines = capture.take();
		if (lines.size() != 1 || lines[0].level != Log::Level::ERROR)
			return "not one line at error level";
		return "";
	});
}
