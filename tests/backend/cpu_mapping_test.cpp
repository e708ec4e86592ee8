/*
 * CPU mappings of buffers: GEM_MMAP, zil_munmap, zil_lseek, zil_mmap and the
 * refused mapping commands.
 */
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "backend_fixture.h"
#include "host/memory/local_region_map.h"
#include "orvane/vfs_gpu.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;

namespace
{

// Maps buffers into the process, writes a seeded word pattern and checks data, addresses, errno
// and log lines as mappings begin and end. fill() and first_mismatch() must keep the same formula,
// whose seed tells the data of one buffer from that of another. Unsigned wrap-around in it is
// intended, and sizes are expected to be multiples of 4. attachments() reads a count for the whole
// process, so tests compare it with an earlier reading and not with a fixed number.
void fill(void *at, std::size_t size, std::uint32_t seed)
{
	auto *words = static_cast<std::uint32_t *>(at);
	for (std::size_t i = 0; i < size / 4; i++)
		words[i] = seed * 2654435761u + static_cast<std::uint32_t>(i);
}

/* Index of the first word that differs from the pattern, or size / 4. */
std::size_t first_mismatch(void const *at, std::size_t size, std::uint32_t seed)
{
	auto const *words = static_cast<std::uint32_t const *>(at);
	for (std::size_t i = 0; i < size / 4; i++)
		if (words[i] != seed * 2654435761u + static_cast<std::uint32_t>(i))
			return i;
	// The result is a word index, not a byte offset: three intact pages give 3 * 4096 / 4 = 3072.
	return size / 4;
}

std::string hex(std::uint64_t value)
{
	// 0x, at most 16 digits and the final null need 19 bytes.
	char buf[32];
	std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(value));
	return buf;
}

/* Attachments of the process's region map now. */
std::size_t attachments()
{
	// The cast is to a reference, so a region map of another type throws std::bad_cast and does
	// not yield a null pointer.
	return dynamic_cast<Orvane::Host::Local_region_map &>(vfs_gpu_env().rm()).attachments();
}

} // namespace

class Cpu_mapping : public Backend_test
{
};

TEST_F(Cpu_mapping, written_data_reads_back_through_a_new_mapping)
{
	std::uint32_t const handle = create(3 * 4096);
	void *const first = map(handle);
	ASSERT_NE(first, nullptr);
	fill(first, 3 * 4096, 7);

	ASSERT_EQ(zil_munmap(first, 3 * 4096), 0);
	void *const second = map(handle);
	ASSERT_NE(second, nullptr);
	// Ending the mapping must not lose the buffer's contents, so the whole pattern is expected
	// back.
	EXPECT_EQ(first_mismatch(second, 3 * 4096, 7), 3 * 4096 / 4u);
}

TEST_F(Cpu_mapping, repeated_mmap_returns_the_same_address)
{
	std::uint32_t const handle = create(8192);
	void *const first = map(handle);
	EXPECT_EQ(map(handle), first);
	EXPECT_EQ(map(handle), first);
}

TEST_F(Cpu_mapping, offset_and_size_of_the_record_are_ignored)
{
	std::uint32_t const handle = create(3 * 4096);
	void *const whole = map(handle);
	fill(whole, 3 * 4096, 11);
	ASSERT_EQ(zil_munmap(whole, 3 * 4096), 0);

	zil_i915_gem_mmap arg{};
	arg.handle = handle;
	// Taken literally, offset and size would select the middle page only.
	arg.offset = 4096;
	arg.size = 4096;
	arg.flags = 0xff;
	ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_MMAP, &arg), 0);
	void *const at = reinterpret_cast<void *>(static_cast<std::uintptr_t>(arg.addr_ptr));
	/* the address is that of the first byte, and all pages are there */
	EXPECT_EQ(first_mismatch(at, 3 * 4096, 11), 3 * 4096 / 4u);
	// Accepted only with the full size of the buffer, which again shows that the record's 4096 was
	// not used.
	EXPECT_EQ(zil_munmap(at, 3 * 4096), 0);
}

TEST_F(Cpu_mapping, mappings_of_many_buffers_never_overlap_and_keep_their_data)
{
	struct Mapped {
		std::uint32_t handle;
		std::size_t size;
		char *at;
	};
	std::vector<Mapped> buffers;
	for (int i = 0; i < 200; i++) {
		// Sizes cycle through 1 to 7 pages: i = 6 gives 28672 bytes, i = 7 gives 4096 again.
		std::size_t const size = 4096u * (1 + i % 7);
		std::uint32_t const handle = create(size);
		buffers.push_back({handle, size, static_cast<char *>(map(handle))});
		ASSERT_NE(buffers.back().at, nullptr);
		fill(buffers.back().at, size, handle);
	}

	// Once sorted by address, it is enough that each mapping ends at or before the start of the
	// next; checking every pair is not needed.
	std::vector<Mapped> sorted = buffers;
	std::sort(sorted.begin(), sorted.end(),
	          [](Mapped const &a, Mapped const &b) { return a.at < b.at; });
	for (std::size_t i = 1; i < sorted.size(); i++)
		EXPECT_LE(sorted[i - 1].at + sorted[i - 1].size, sorted[i].at);

	// Checked after the last fill, so a mapping that shared pages with an earlier one would have
	// spoiled its pattern.
	for (Mapped const &b : buffers)
		EXPECT_EQ(first_mismatch(b.at, b.size, b.handle), b.size / 4)
		        << "handle " << b.handle;
}

TEST_F(Cpu_mapping, munmap_with_another_length_keeps_the_mapping)
{
	std::uint32_t const handle = create(8192);
	void *const at = map(handle);
	Capture capture;
	errno = 0;
	EXPECT_EQ(zil_munmap(at, 4096), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(texts(capture.take()), std::vector<std::string>{"operator() size mismatch"});
	// The same address again shows that the refused call left the mapping in place.
	EXPECT_EQ(map(handle), at);
	EXPECT_EQ(zil_munmap(at, 8192), 0);
}

TEST_F(Cpu_mapping, munmap_of_an_unknown_address_logs_address_and_length)
{
	std::uint32_t const handle = create(4096);
	char *const at = static_cast<char *>(map(handle));
	Capture capture;
	errno = 0;
	// The address is one page past the start, just behind this one-page buffer, so it is not the
	// start of its mapping.
	EXPECT_EQ(zil_munmap(at + 4096, 0x1000), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(texts(capture.take()),
	          std::vector<std::string>{"unmap_buffer unknown region " +
	                                   hex(reinterpret_cast<std::uintptr_t>(at + 4096)) +
	                                   "+0x1000"});
}

TEST_F(Cpu_mapping, munmap_of_null_never_matches_an_unmapped_buffer)
{
	create(4096); /* not mapped: its local address is 0 */
	Capture capture;
	EXPECT_EQ(zil_munmap(nullptr, 4096), -1);
	EXPECT_EQ(texts(capture.take()),
	          std::vector<std::string>{"unmap_buffer unknown region 0x0+0x1000"});
}

TEST_F(Cpu_mapping, closing_a_mapped_buffer_ends_its_mapping)
{
	std::uint32_t const handle = create(4096);
	void *const at = map(handle);
	ASSERT_EQ(close(handle), 0);
	Capture capture;
	EXPECT_EQ(zil_munmap(at, 4096), -1);
	auto const lines = texts(capture.take());
	ASSERT_EQ(lines.size(), 1u);
	// Only the beginning is compared, since the address that follows differs from run to run.
	EXPECT_EQ(lines[0].rfind("unmap_buffer unknown region ", 0), 0u);
}

TEST_F(Cpu_mapping, mmap_of_an_unknown_handle_fails_without_writing)
{
	zil_i915_gem_mmap arg{};
	arg.handle = create(4096) + 100;
	// A marker: the failed request must not overwrite it.
	arg.addr_ptr = 0x77;
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_MMAP, &arg), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(arg.addr_ptr, 0x77u);
}

TEST_F(Cpu_mapping, lseek_answers_the_size_of_the_exported_buffer_only)
{
	std::uint32_t const handle = create(65536);
	errno = ERANGE;
	EXPECT_EQ(zil_lseek(44, 0, SEEK_END), -1) << "nothing exported yet";

	zil_prime_handle prime{handle, 0, -1};
	ASSERT_EQ(request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &prime), 0);
	EXPECT_EQ(zil_lseek(44, 0, SEEK_END), 65536);

	// ERANGE is a marker here. A wrong whence, another descriptor and a nonzero offset each return
	// -1 without touching errno.
	errno = ERANGE;
	EXPECT_EQ(zil_lseek(44, 0, SEEK_SET), -1);
	EXPECT_EQ(zil_lseek(43, 0, SEEK_END), -1);
	EXPECT_EQ(zil_lseek(44, 1, SEEK_END), -1);
	EXPECT_EQ(errno, ERANGE);

	ASSERT_EQ(close(handle), 0);
	// The answer depends on the buffer still existing, not just on an export having been made.
	EXPECT_EQ(zil_lseek(44, 0, SEEK_END), -1) << "the exported buffer is gone";
}

TEST_F(Cpu_mapping, zil_mmap_maps_nothing)
{
	Capture capture;
	char byte = 0;
	EXPECT_EQ(zil_mmap(nullptr, 4096, PROT_READ, MAP_SHARED, 44, 0), MAP_FAILED);
	EXPECT_EQ(zil_mmap(&byte, 1, 0, 0, -1, 4096), MAP_FAILED);
	EXPECT_EQ(texts(capture.take()),
	          (std::vector<std::string>{"zil_mmap called not implemented",
	                                    "zil_mmap called not implemented"}));
}

TEST_F(Cpu_mapping, sw_finish_logs_and_succeeds_mmap_offset_logs_and_fails)
{
	std::uint32_t const handle = create(4096);
	Capture capture;
	zil_i915_gem_sw_finish finish{handle};
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_SW_FINISH, &finish), 0);

	zil_i915_gem_mmap_offset offset{handle, 0, 0x55, 0, 0};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_MMAP_OFFSET, &offset), -1);
	EXPECT_EQ(errno, EINVAL);
	// The marker 0x55 survives, so the refused command hands out no offset.
	EXPECT_EQ(offset.offset, 0x55u);
	EXPECT_EQ(texts(capture.take()),
	          (std::vector<std::string>{"_device_gem_sw_finish called - unsupported",
	                                    "_device_gem_mmap_gtt not implemented"}));
}

TEST_F(Cpu_mapping, a_buffer_is_attached_once_and_detached_by_munmap_or_close)
{
	std::uint32_t const handle = create(8192);
	// Taken after create(), so the count shows that attaching happens on map() and not on
	// creation.
	std::size_t const unmapped = attachments();

	void *const at = map(handle);
	EXPECT_EQ(attachments(), unmapped + 1);
	EXPECT_EQ(map(handle), at);
	EXPECT_EQ(attachments(), unmapped + 1) << "a mapped buffer is not attached again";

	{
		Capture quiet;
		EXPECT_EQ(zil_munmap(at, 4096), -1);
	}
	EXPECT_EQ(attachments(), unmapped + 1) << "a wrong length detaches nothing";
	EXPECT_EQ(zil_munmap(at, 8192), 0);
	EXPECT_EQ(attachments(), unmapped);

	map(handle);
	EXPECT_EQ(attachments(), unmapped + 1);
	ASSERT_EQ(close(handle), 0);
	EXPECT_EQ(attachments(), unmapped) << "closing a mapped buffer detaches it";
}

TEST_F(Cpu_mapping, teardown_detaches_every_mapped_buffer)
{
	std::size_t const before = attachments();
	// Two small buffers and one of 20 MiB are left mapped on purpose, with neither munmap nor
	// close.
	for (std::uint64_t size : {4096u, 8192u, 20u * 1024 * 1024})
		map(create(size));
	EXPECT_EQ(attachments(), before + 3);

	Capture quiet;
	// Calling zil_init() again tears down the running backend, which must give back all three
	// attachments.
	zil_init();
	EXPECT_EQ(attachments(), before);
}

TEST_F(Cpu_mapping, lseek_answers_EOVERFLOW_for_an_exported_size_that_an_int_cannot_hold)
{
	struct Case {
		std::uint64_t size;
		int result;
	};
	// 2^31 - 4096 is the largest page multiple an int can hold, and 2^31 is the first that does
	// not fit. 2^32 + 3 * 4096 would look like a valid 12288 if cut to 32 bits.
	Case const cases[] = {
	        {(std::uint64_t(1) << 31) - 4096, int((std::uint64_t(1) << 31) - 4096)},
	        {std::uint64_t(1) << 31, -1},
	        {(std::uint64_t(1) << 32) + 3 * 4096, -1},
	};
	Orvane::Host::Test_gpu::set_ram_budget(std::uint64_t(16) << 30); /* chunks stay */
	for (Case const &c : cases) {
		/* quota for the chunk up front: no upgrade round trips */
		backend().main_connection().upgrade_ram(c.size + 16 * 1024 * 1024);
		std::uint32_t const handle = create(c.size);
		ASSERT_NE(handle, 0u);
		zil_prime_handle prime{handle, 0, -1};
		// Each round exports its own buffer, and descriptor 44 answers for the latest export.
		ASSERT_EQ(request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &prime), 0);
		errno = 0;
		EXPECT_EQ(zil_lseek(44, 0, SEEK_END), c.result) << c.size;
		// errno was cleared before the call, so this also checks that a size that fits leaves it
		// at 0.
		EXPECT_EQ(errno, c.result == -1 ? EOVERFLOW : 0) << c.size;
		ASSERT_EQ(close(handle), 0);
	}
}
