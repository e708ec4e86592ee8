/*
 * The request entry: before zil_init, the split of request codes into
 * device commands and generic requests, the refusals of the dispatcher,
 * errno on success and failure, and re-initialisation.
 */
#include <cstring>
#include <set>
#include <sstream>

#include "backend_fixture.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;

namespace
{

/* Command numbers that the dispatcher serves. */
std::set<unsigned> const served_commands = {0x06, 0x17, 0x1b, 0x1e, 0x1f, 0x20, 0x21, 0x23, 0x24,
                                            0x26, 0x29, 0x2c, 0x2d, 0x2e, 0x2f, 0x34, 0x35, 0x39};

// Puts the number in the low byte and both direction bits above it, with a default record size of
// 16. Number 0xa0, for example, ends the code in a0.
unsigned long code_for_number(unsigned number, unsigned size = 16)
{
	return ZIL_IOC(ZIL_IOC_READWRITE, number, size);
}

} // namespace

// Runs in a process of its own because the backend object belongs to the process: another test's
// zil_init would leave one behind, and the check for a null Zil::call() could not hold. The first
// check that fails returns its text and skips the rest.
TEST(Entry_before_init, every_request_fails_with_EIO)
{
	expect_in_fresh_process([]() -> std::string {
		if (Zil::call())
			return "backend object exists before zil_init";
		// 64 bytes is the size that the EXECBUFFER2 code encodes (0x40), so the larger records fit
		// as well as the 16-byte ones.
		unsigned char record[64] = {};
		for (unsigned number = 0; number < 0x100; number++) {
			errno = 0;
			if (request(code_for_number(number), record) != -1 || errno != EIO)
				return "request number " + std::to_string(number) +
				       " did not fail with EIO";
		}
		errno = 0;
		// With a backend in place a null argument gives EINVAL. EIO here shows that the missing
		// backend is noticed before the argument is looked at.
		if (request(ZIL_IOCTL_I915_GEM_CREATE, nullptr) != -1 || errno != EIO)
			return "null argument before zil_init did not fail with EIO";
		errno = 0;
		if (zil_munmap(record, 4096) != -1 || errno != EIO)
			return "zil_munmap did not fail with EIO";
		errno = 0;
		if (zil_lseek(44, 0, SEEK_END) != -1 || errno != EIO)
			return "zil_lseek did not fail with EIO";
		return "";
	});
}

TEST(Entry_before_init, zil_init_without_dev_gpu_logs_and_creates_nothing)
{
	expect_in_fresh_process([]() -> std::string {
		// Has to precede zil_init, which is where the device is looked for.
		Orvane::Host::Settings::set_dev_gpu(false);
		Capture capture;
		zil_init();
		auto const lines = texts(capture.take());
		std::string const expected = "'/dev/gpu' not accessible: try configure '<gpu>' in "
		                             "'dev' directory of VFS'";
		// Compares the whole list, so a second line fails the test as much as a wrong text does.
		if (lines != std::vector<std::string>{expected})
			return "unexpected log lines";
		if (Zil::call())
			return "a backend object was created";
		zil_i915_gem_create arg{4096, 0, 0};
		errno = 0;
		if (request(ZIL_IOCTL_I915_GEM_CREATE, &arg) != -1 || errno != EIO)
			return "GEM_CREATE did not fail with EIO";
		return "";
	});
}

// Needs a fresh process because buffer handles go on counting across zil_init. In a process that
// had already created a buffer, the first one here would not get handle 1.
TEST(Entry_before_init, first_buffer_of_the_process_is_handle_1_in_chunk_0)
{
	expect_in_fresh_process([]() -> std::string {
		Temp_dir root;
		Orvane::Host::Settings::set_vfs_root(root.path());
		zil_init();
		if (!Zil::call())
			return "zil_init failed";
		// A size of 1 is rounded up to one 4096-byte page, and the rounded size is written back
		// into the record.
		zil_i915_gem_create arg{1, 0, 0};
		if (request(ZIL_IOCTL_I915_GEM_CREATE, &arg) != 0)
			return "GEM_CREATE failed";
		if (arg.size != 4096 || arg.handle != 1)
			return "size " + std::to_string(arg.size) + " handle " +
			       std::to_string(arg.handle);
		Gpu::Vram_allocation vram;
		if (!Zil::call()->buffer_vram(1, vram) || vram.id != 0 || vram.size != 4096)
			return "buffer 1 is not a 4096-byte range of chunk 0";
		if (Orvane::dataspace_size(Orvane::static_cap_cast<Orvane::Dataspace>(vram.cap)) !=
		    0x1000000)
			return "chunk 0 is not 16 MiB";
		return "";
	});
}

class Entry : public Backend_test
{
};

TEST_F(Entry, unserved_command_numbers_fail_with_EINVAL_and_leave_the_record)
{
	// With a command base of 0x40 these are request numbers 0x40 to 0x9f. The next number, 0xa0,
	// already counts as a generic request.
	for (unsigned command = 0; command < 0x60; command++) {
		if (served_commands.count(command))
			continue;
		unsigned char record[64];
		// A non-zero pattern, so that a handler which merely cleared the record would be noticed
		// too.
		std::memset(record, 0xa5, sizeof(record));
		errno = 0;
		EXPECT_EQ(request(code_for_number(ZIL_COMMAND_BASE + command), record), -1)
		        << "command " << command;
		EXPECT_EQ(errno, EINVAL) << "command " << command;
		for (unsigned char byte : record)
			ASSERT_EQ(byte, 0xa5) << "command " << command << " wrote its record";
	}
}

TEST_F(Entry, null_argument_fails_with_EINVAL_for_every_request_number)
{
	// One capture spans all 256 numbers, so a line from a single handler is enough to fail the
	// check at the end.
	Capture capture;
	for (unsigned number = 0; number < 0x100; number++) {
		errno = 0;
		EXPECT_EQ(request(code_for_number(number), nullptr), -1) << "number " << number;
		EXPECT_EQ(errno, EINVAL) << "number " << number;
	}
	/* refused before any handler ran: no handler's line */
	EXPECT_TRUE(capture.take().empty());
}

TEST_F(Entry, codes_differing_in_direction_size_or_type_reach_the_same_handler)
{
	std::uint32_t const first = create(4096);
	// Only the low byte, 0x40 + 0x1b = 0x5b, is the same in all of these. Direction, size and type
	// letter vary, and the last variant sets every other bit of the lower 32.
	unsigned long const variants[] = {
	        ZIL_IOCTL_I915_GEM_CREATE,
	        ZIL_IOC(ZIL_IOC_NONE, ZIL_COMMAND_BASE + ZIL_I915_GEM_CREATE, 0),
	        ZIL_IOC(ZIL_IOC_READ, ZIL_COMMAND_BASE + ZIL_I915_GEM_CREATE, 0x1fff),
	        (ZIL_IOCTL_I915_GEM_CREATE & ~0xff00ul) | 0x4100ul, /* another type letter */
	        0xffffff00ul | (ZIL_COMMAND_BASE + ZIL_I915_GEM_CREATE),
	};
	std::uint32_t expected = first;
	for (unsigned long code : variants) {
		// A new record for each code, because the handler overwrites the size: 5000 bytes need two
		// pages, hence 8192.
		zil_i915_gem_create arg{5000, 0, 0};
		ASSERT_EQ(request(code, &arg), 0) << std::hex << code;
		EXPECT_EQ(arg.size, 8192u) << std::hex << code;
		// Handles are consecutive, so the increment also shows that each code created exactly one
		// buffer.
		EXPECT_EQ(arg.handle, ++expected) << std::hex << code;
	}
}

// 0x46 is the command base plus 0x06 and is sent bare, with no direction, size or type bits. The
// value comes back through the address stored in the record, not in the record itself.
TEST_F(Entry, low_byte_0x46_is_getparam_and_0xa0_a_generic_request)
{
	int value = 0;
	zil_i915_getparam param{
	        ZIL_I915_PARAM_CHIPSET_ID, 0,
	        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&value))};
	ASSERT_EQ(request(0x46, &param), 0);
	EXPECT_EQ(value, backend().info().chip_id);

	Capture capture;
	unsigned char record[16] = {};
	errno = 0;
	EXPECT_EQ(request(code_for_number(0xa0), record), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(texts(capture.take()),
	          std::vector<std::string>{"Unhandled generic ZIL ioctl:0xa0"});
}

// Pins the numbers themselves, since a client has them compiled in. 0xC010645B reads as direction
// bits 0xC0, size 0x010 (16 bytes), type 0x64 and number 0x5B.
TEST_F(Entry, full_request_codes_match_the_encoding)
{
	EXPECT_EQ(ZIL_IOCTL_I915_GEM_CREATE, 0xC010645Bu);
	EXPECT_EQ(ZIL_IOCTL_I915_GEM_MMAP, 0xC028645Eu);
	EXPECT_EQ(ZIL_IOCTL_I915_GETPARAM, 0xC0106446u);
	EXPECT_EQ(ZIL_IOCTL_I915_GEM_EXECBUFFER2, 0x80406469u);
	EXPECT_EQ(ZIL_IOCTL_I915_GEM_GET_APERTURE, 0x40106463u);
	EXPECT_EQ(ZIL_IOCTL_I915_QUERY, 0xC0106479u);
}

TEST_F(Entry, success_leaves_errno_alone)
{
	// Any non-zero value would do here. Since success does not reset errno, tests that expect a
	// particular error clear it before the request.
	errno = ERANGE;
	create(4096);
	EXPECT_EQ(errno, ERANGE);
}

TEST_F(Entry, zil_init_again_drops_buffers_and_restarts_sync_objects)
{
	std::uint32_t const old_handle = create(4096);
	zil_syncobj_create sync{0, 0};
	ASSERT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &sync), 0);
	ASSERT_EQ(sync.handle, 1u);
	ASSERT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &sync), 0);
	ASSERT_EQ(sync.handle, 2u);

	// Replaces the backend object. Sync object numbering lives and dies with that object, while
	// the buffer handle counter outlasts it, so a stale buffer handle is not given to a new
	// buffer.
	zil_init();
	ASSERT_NE(Zil::call(), nullptr);
	EXPECT_EQ(backend().buffer_count(), 0u);

	{
		Capture capture;
		EXPECT_EQ(close(old_handle), -1);
		EXPECT_EQ(texts(capture.take()),
		          std::vector<std::string>{"_free_buffer: invalid handle " +
		                                   std::to_string(old_handle)});
	}
	/* buffer handles go on; sync object handles start again */
	EXPECT_EQ(create(4096), old_handle + 1);
	ASSERT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &sync), 0);
	EXPECT_EQ(sync.handle, 1u);
}

TEST_F(Entry, zil_init_without_dev_gpu_keeps_the_backend_in_place)
{
	std::uint32_t const handle = create(4096);
	// The device is checked before the old object is dropped, so a refused zil_init costs the
	// client nothing. Closing the earlier handle below proves that the buffers survived.
	Orvane::Host::Settings::set_dev_gpu(false);
	Capture capture;
	zil_init();
	EXPECT_EQ(capture.take().size(), 1u);
	ASSERT_NE(Zil::call(), nullptr);
	EXPECT_EQ(close(handle), 0);
}

TEST_F(Entry, zil_init_that_cannot_open_the_main_session_raises_and_leaves_no_backend)
{
	std::uint32_t const handle = create(4096);
	// With no RAM to give, the main session cannot be opened. The old backend is destroyed before
	// the new one is built, so the failure leaves neither.
	Orvane::Host::Test_gpu::set_ram_budget(0);
	{
		Capture quiet;
		EXPECT_THROW(zil_init(), Orvane::Out_of_ram);
	}
	EXPECT_EQ(Zil::call(), nullptr) << "the old object is gone and no new one was made";

	// The handle was valid until the failed zil_init. The answer is EIO, for want of a backend,
	// and not an error about the handle.
	zil_gem_close arg{handle, 0};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_GEM_CLOSE, &arg), -1);
	EXPECT_EQ(errno, EIO);
	errno = 0;
	EXPECT_EQ(zil_munmap(&arg, 4096), -1);
	EXPECT_EQ(errno, EIO);

	/* with budget again a later zil_init builds the object */
	Orvane::Host::Test_gpu::set_ram_budget(8ull << 30);
	// The handle after the gap is the old one plus one: the counter survives both the lost object
	// and the failed attempt.
	zil_init();
	ASSERT_NE(Zil::call(), nullptr);
	EXPECT_EQ(create(4096), handle + 1);
}
