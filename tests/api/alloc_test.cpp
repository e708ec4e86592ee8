/* zilMalloc and zilFree, and the failure seam that stands for an exhausted
 * allocator. */
#include <cerrno>
#include <cstdint>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

using Allocation = Api_test;

// Calls the allocator directly and checks block contents, the call counter and injected failures.
// The counter and the armed failure outlive a single call, so tests compare counter differences,
// and the fixture's teardown disarms what a test left armed.
TEST_F(Allocation, gives_zero_filled_blocks_of_the_size_asked_for)
{
	for (int size : {1, 7, 64, 4096}) {
		auto *block = static_cast<uint8_t *>(zilMalloc(size));
		ASSERT_NE(block, nullptr) << size;
		for (int i = 0; i < size; i++)
			ASSERT_EQ(block[i], 0) << size << " byte " << i;
		block[size - 1] = 0xFF; /* the whole block is ours to write */
		zilFree(block);
	}
	zilFree(nullptr);
}

TEST_F(Allocation, counts_every_call)
{
	unsigned long before = zil_alloc_count();
	zilFree(zilMalloc(8));
	zilFree(zilMalloc(8));
	EXPECT_EQ(zil_alloc_count() - before, 2u);
}

TEST_F(Allocation, seam_fails_the_chosen_call_once_with_ENOMEM)
{
	zil_alloc_fail_nth(2);
	void *first = zilMalloc(16);
	EXPECT_NE(first, nullptr);

	// Cleared so that the ENOMEM below can only come from the failing call.
	errno = 0;
	EXPECT_EQ(zilMalloc(16), nullptr);
	EXPECT_EQ(errno, ENOMEM);

	// The failure is spent after one hit, without being disarmed.
	void *third = zilMalloc(16);
	EXPECT_NE(third, nullptr);
	zilFree(first);
	zilFree(third);
}

TEST_F(Allocation, seam_can_be_cancelled)
{
	zil_alloc_fail_nth(1);
	zil_alloc_fail_nth(0);
	void *block = zilMalloc(16);
	EXPECT_NE(block, nullptr);
	zilFree(block);
}

} // namespace
} // namespace Zil::Test
