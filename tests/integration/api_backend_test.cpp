// The C API against the real backend of libzil.lib.so: version, the PRIME
// capability, buffer sharing through the exported descriptor, sync objects.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zil.h"
#include "zil_backend.h"
#include "zil_i915.h"

namespace
{

// The tests call the public C functions and check the return value, errno and output arguments
// together. Outputs are preset to odd values, so a failing call that writes to them is noticed.
// Handles and sync objects live in the backend that SetUp initialises, which is why a test can
// expect exact numbers.
constexpr int gpu_fd = 10043; /* the descriptor is not looked at */

/* A backend object of its own for each test. */
class Api_backend : public ::testing::Test
{
protected:
	void SetUp() override { zil_init(); }

	// A failed creation is recorded but does not stop the test; the caller then gets whatever
	// handle the request holds, 0 if it was left untouched.
	static uint32_t create_buffer(uint64_t size)
	{
		zil_i915_gem_create create = {};
		create.size = size;
		EXPECT_EQ(zilIoctl(gpu_fd, ZIL_IOCTL_I915_GEM_CREATE, &create), 0);
		EXPECT_NE(create.handle, 0u);
		return create.handle;
	}
};

TEST_F(Api_backend, version_names_the_device_i915)
{
	zilVersion *v = zilGetVersion(gpu_fd);
	ASSERT_NE(v, nullptr);
	EXPECT_STREQ(v->name, "i915");
	EXPECT_EQ(v->name_len, 5);
	EXPECT_EQ(v->version_major, 0);
	EXPECT_EQ(v->version_minor, 0);
	EXPECT_EQ(v->version_patchlevel, 0);
	EXPECT_STREQ(v->date, "");
	EXPECT_STREQ(v->desc, "");
	// The caller owns the record and gives it back with its strings through this call.
	zilFreeVersion(v);
}

TEST_F(Api_backend, reports_prime_import_and_refuses_other_capabilities)
{
	uint64_t value = 0;
	EXPECT_EQ(zilGetCap(gpu_fd, ZIL_CAP_PRIME, &value), 0);
	EXPECT_EQ(value, uint64_t(ZIL_PRIME_CAP_IMPORT));

	value = 77;
	errno = 0;
	EXPECT_EQ(zilGetCap(gpu_fd, 1, &value), -1);
	EXPECT_NE(errno, 0);
	// Callers commonly repeat a request after EINTR or EAGAIN, so a refusal with either could make
	// them loop forever.
	EXPECT_NE(errno, EINTR);
	EXPECT_NE(errno, EAGAIN);
	EXPECT_EQ(value, 77u);
}

TEST_F(Api_backend, shares_a_buffer_through_the_exported_descriptor)
{
	uint32_t first = create_buffer(65536);
	uint32_t second = create_buffer(4096);

	int prime_fd = -1;
	ASSERT_EQ(zilPrimeHandleToFD(gpu_fd, first, 0, &prime_fd), 0);
	EXPECT_EQ(prime_fd, 44);
	// Seeking to the end gives the size of the buffer behind the descriptor.
	EXPECT_EQ(zil_lseek(prime_fd, 0, SEEK_END), 65536);

	uint32_t imported = 0;
	ASSERT_EQ(zilPrimeFDToHandle(gpu_fd, prime_fd, &imported), 0);
	EXPECT_EQ(imported, first);

	// Both buffers are still open, so the import must follow the latest export and not just return
	// the first handle.
	ASSERT_EQ(zilPrimeHandleToFD(gpu_fd, second, 0, &prime_fd), 0);
	ASSERT_EQ(zilPrimeFDToHandle(gpu_fd, prime_fd, &imported), 0);
	EXPECT_EQ(imported, second);

	imported = 5;
	EXPECT_EQ(zilPrimeFDToHandle(gpu_fd, 43, &imported), -1);
	EXPECT_EQ(imported, 5u);

	EXPECT_EQ(zilCloseBufferHandle(gpu_fd, first), 0);
	// The handle is gone after the first close, so a second one is an error.
	EXPECT_EQ(zilCloseBufferHandle(gpu_fd, first), -1);
	EXPECT_EQ(zilCloseBufferHandle(gpu_fd, second), 0);
}

TEST_F(Api_backend, exporting_an_unknown_buffer_fails_and_keeps_the_output)
{
	int prime_fd = 3;
	EXPECT_EQ(zilPrimeHandleToFD(gpu_fd, 0xFFFFFF, 0, &prime_fd), -1);
	EXPECT_EQ(prime_fd, 3);
}

TEST_F(Api_backend, sync_objects_are_numbered_from_1_and_reused)
{
	uint32_t a = 0, b = 0, c = 0;
	ASSERT_EQ(zilSyncobjCreate(gpu_fd, 0, &a), 0);
	ASSERT_EQ(zilSyncobjCreate(gpu_fd, 0, &b), 0);
	EXPECT_EQ(a, 1u);
	EXPECT_EQ(b, 2u);

	uint32_t handles[] = {a, b};
	uint32_t first = 99;
	// A timeout of 0 succeeds, so new objects count as signalled already; an empty list succeeds
	// too.
	EXPECT_EQ(zilSyncobjWait(gpu_fd, handles, 2, 0, 0, &first), 0);
	EXPECT_EQ(zilSyncobjWait(gpu_fd, nullptr, 0, 0, 0, nullptr), 0);

	EXPECT_EQ(zilSyncobjDestroy(gpu_fd, b), 0);
	// The wait returns the negative error itself, while create and destroy return -1 and set
	// errno. One dead handle fails the whole list.
	EXPECT_EQ(zilSyncobjWait(gpu_fd, handles, 2, 0, 0, &first), -EINVAL);
	EXPECT_EQ(zilSyncobjDestroy(gpu_fd, b), -1);
	EXPECT_EQ(errno, EINVAL);

	ASSERT_EQ(zilSyncobjCreate(gpu_fd, 0, &c), 0);
	// Object 1 is still alive, so the freed number 2 is handed out again.
	EXPECT_EQ(c, 2u);
}

TEST_F(Api_backend, sync_objects_with_flags_are_refused)
{
	uint32_t handle = 42;
	EXPECT_EQ(zilSyncobjCreate(gpu_fd, 1, &handle), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(handle, 42u);
}

TEST_F(Api_backend, requests_it_does_not_serve_fail_cleanly)
{
	uint32_t handles[] = {1};
	int sync_fd = -7;
	errno = 0;
	EXPECT_EQ(zilSyncobjExportSyncFile(gpu_fd, 1, &sync_fd), -1);
	EXPECT_EQ(sync_fd, -7);
	EXPECT_EQ(zilSyncobjReset(gpu_fd, handles, 1), -1);
	EXPECT_LT(zilAgpVersionMajor(gpu_fd), 0);
	// The result is unsigned, so failure shows as 0 and not as a negative number.
	EXPECT_EQ(zilAgpBase(gpu_fd), 0u);
	EXPECT_LT(zilGetLock(gpu_fd, 1, 0), 0);

	void *address = nullptr;
	EXPECT_LT(zilMap(gpu_fd, 0, 4096, &address), 0);
	// The output becomes the value of MAP_FAILED, not null, so callers must not test for null.
	EXPECT_EQ(address, reinterpret_cast<void *>(-1));
}

TEST_F(Api_backend, device_commands_by_index_reach_the_device)
{
	int32_t chip = 0;
	zil_i915_getparam gp = {};
	gp.param = ZIL_I915_PARAM_CHIPSET_ID;
	// The request carries the address as an integer and the answer is written through it, so chip
	// must outlive the call.
	gp.value = reinterpret_cast<uint64_t>(&chip);
	EXPECT_EQ(zilCommandWriteRead(gpu_fd, ZIL_I915_GETPARAM, &gp, sizeof(gp)), 0);
	EXPECT_EQ(chip, 0x9A49);
}

} // namespace
