/* DMA buffer pools: marking, listing and mapping in two passes. */
#include <cerrno>
#include <cstring>
#include <vector>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

// What a scripted pool reports; low and high become the marks of its list entry.
struct Pool {
	int32_t count, size, low, high;
};

/* INFO_BUFS answered with the given pools; the list is written only when
 * the caller passed one. */
Handler pools(std::vector<Pool> list)
{
	// The list is captured by value because the handler runs long after the argument of pools() is
	// gone.
	return [list](Incoming_request &call) {
		auto &info = call.record<zil_buf_info>();
		// The first pass sends no list and learns only the count. The second brings a list, and at
		// most info.count entries are written, so a short list is not overrun.
		if (info.list)
			for (size_t i = 0; i < list.size() && i < size_t(info.count); i++) {
				// Clears the members that Pool has no value for.
				info.list[i] = {};
				info.list[i].count = list[i].count;
				info.list[i].size = list[i].size;
				info.list[i].low_mark = list[i].low;
				info.list[i].high_mark = list[i].high;
			}
		// Reports the full number of pools even when fewer fitted into the list.
		info.count = static_cast<int32_t>(list.size());
		return 0;
	};
}

using Buffer_pools = Api_test;

TEST_F(Buffer_pools, are_marked_one_by_one_from_the_factors)
{
	// The marks are count times factor with the fraction dropped: 3 * 0.5 = 1.5 gives 1, 3 * 0.99
	// = 2.97 gives 2, and 10 gives 5 and 9. Rounding to nearest would give 2 and 3 for the first
	// pool.
	dev.on(ZIL_IOCTL_INFO_BUFS, pools({{3, 4096, 0, 0}, {10, 65536, 0, 0}}));
	EXPECT_EQ(zilMarkBufs(test_fd, 0.5, 0.99), 0);

	auto info = dev.requests_of(ZIL_IOCTL_INFO_BUFS);
	ASSERT_EQ(info.size(), 2u);
	// The first pass must send a record of 16 zero bytes, that is no count and no list.
	EXPECT_EQ(info[0].before, std::vector<uint8_t>(16, 0));
	EXPECT_EQ(info[1].sent<zil_buf_info>().count, 2);
	EXPECT_NE(info[1].sent<zil_buf_info>().list, nullptr);

	auto marks = dev.requests_of(ZIL_IOCTL_MARK_BUFS);
	ASSERT_EQ(marks.size(), 2u);
	// The code holds the record size 0x20, the same 32 bytes that the expected records below add
	// up to, and the number 0x17.
	EXPECT_EQ(marks[0].code, 0x80206417u);
	EXPECT_EQ(marks[0].before,
	          Record_bytes().s32(3).s32(4096).s32(1).s32(2).u32(0).u32(0).u64(0).bytes());
	EXPECT_EQ(marks[1].before,
	          Record_bytes().s32(10).s32(65536).s32(5).s32(9).u32(0).u32(0).u64(0).bytes());
}

// Each case gets a device of its own, so no script, queue or log carries over to the next one.
TEST(Buffer_pool_marks, fail_as_the_table_says)
{
	struct Case {
		char const *name;
		std::function<void(Fake_device &)> script;
		int result;
	};
	// The result depends on the pass that fails. A failed first pass and an empty pool list both
	// give -EINVAL, even though the device said EIO; from the second pass on the device's own
	// errno is returned negated.
	Case const cases[] = {
	        {"first pass fails", [](Fake_device &d) { d.fail(ZIL_IOCTL_INFO_BUFS, EIO); },
	         -EINVAL},
	        {"no pools", [](Fake_device &d) { d.on(ZIL_IOCTL_INFO_BUFS, pools({})); }, -EINVAL},
	        {"second pass fails",
	         [](Fake_device &d) {
		         // Answers given with once are used up in order, so the first serves the counting
		         // pass and the second fails the listing pass.
		         d.once(ZIL_IOCTL_INFO_BUFS, pools({{1, 1, 0, 0}}));
		         d.once(ZIL_IOCTL_INFO_BUFS, Fake_device::failure(EIO));
	         },
	         -EIO},
	        {"a mark fails",
	         [](Fake_device &d) {
		         // Two pools are needed to see that the second is not marked after the first mark
		         // has failed.
		         d.on(ZIL_IOCTL_INFO_BUFS, pools({{1, 1, 0, 0}, {2, 2, 0, 0}}));
		         d.fail(ZIL_IOCTL_MARK_BUFS, EPERM);
	         },
	         -EPERM},
	};
	for (Case const &c : cases) {
		Fake_device dev;
		c.script(dev);
		EXPECT_EQ(zilMarkBufs(test_fd, 0.5, 1.0), c.result) << c.name;
		EXPECT_LE(dev.count(ZIL_IOCTL_MARK_BUFS), 1u) << "stops at the first failure";
	}
}

TEST_F(Buffer_pools, marking_fails_with_ENOMEM_when_the_list_cannot_be_allocated)
{
	dev.on(ZIL_IOCTL_INFO_BUFS, pools({{1, 1, 0, 0}}));
	// The list is allocated only after the first pass has told its length, so the failure leaves a
	// single INFO_BUFS request behind.
	zil_alloc_fail_nth(1);
	EXPECT_EQ(zilMarkBufs(test_fd, 0.5, 1.0), -ENOMEM);
	EXPECT_EQ(dev.count(ZIL_IOCTL_INFO_BUFS), 1u);
}

TEST_F(Buffer_pools, marks_stay_within_32_bits)
{
	// 1000 times plus or minus 1e30 fits no 32-bit integer, and converting such a double directly
	// is undefined in C++. The marks must be held at the ends of the range instead.
	dev.on(ZIL_IOCTL_INFO_BUFS, pools({{1000, 1, 0, 0}}));
	EXPECT_EQ(zilMarkBufs(test_fd, -1e30, 1e30), 0);
	auto mark = dev.last().sent<zil_buf_desc>();
	EXPECT_EQ(mark.low_mark, INT32_MIN);
	EXPECT_EQ(mark.high_mark, INT32_MAX);
}

TEST_F(Buffer_pools, are_listed_with_their_marks)
{
	dev.on(ZIL_IOCTL_INFO_BUFS, pools({{3, 4096, 1, 2}, {10, 65536, 5, 9}}));
	zilBufInfoPtr info = zilGetBufInfo(test_fd);
	ASSERT_NE(info, nullptr);
	ASSERT_EQ(info->count, 2);
	EXPECT_EQ(info->list[0].count, 3);
	EXPECT_EQ(info->list[0].size, 4096);
	EXPECT_EQ(info->list[0].low_mark, 1);
	EXPECT_EQ(info->list[0].high_mark, 2);
	EXPECT_EQ(info->list[1].count, 10);
	EXPECT_EQ(info->list[1].high_mark, 9);
	// The list is an allocation of its own and is reached through info, so it has to be freed
	// first.
	zilFree(info->list);
	zilFree(info);
}

TEST_F(Buffer_pools, list_never_grows_beyond_the_first_count)
{
	dev.once(ZIL_IOCTL_INFO_BUFS, pools({{1, 1, 0, 0}}));
	// The second answer writes one entry but claims 1000. The list was allocated for the first
	// count, so passing the claim on would send the caller past its end.
	dev.once(ZIL_IOCTL_INFO_BUFS, [](Incoming_request &call) {
		// Lets the ordinary handler fill this same record, then overwrites only the count.
		pools({{1, 1, 0, 0}})(call);
		call.record<zil_buf_info>().count = 1000;
		return 0;
	});
	zilBufInfoPtr info = zilGetBufInfo(test_fd);
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->count, 1);
	zilFree(info->list);
	zilFree(info);
}

TEST_F(Buffer_pools, listing_is_null_on_any_failure_without_leaks)
{
	dev.on(ZIL_IOCTL_INFO_BUFS, pools({{3, 4096, 1, 2}}));
	// The callback reports whether it got a result and frees what it got, so that anything still
	// allocated afterwards was left by zilGetBufInfo.
	unsigned long n = sweep_allocations([] {
		zilBufInfoPtr info = zilGetBufInfo(test_fd);
		// The list can be reached only through a non-null info, while zilFree is called with null
		// as well.
		if (info)
			zilFree(info->list);
		zilFree(info);
		return info != nullptr;
	});
	EXPECT_EQ(n, 3u);
	// Without pools the listing is null, not an info with count 0.
	dev.on(ZIL_IOCTL_INFO_BUFS, pools({}));
	EXPECT_EQ(zilGetBufInfo(test_fd), nullptr);
	dev.fail(ZIL_IOCTL_INFO_BUFS, EINVAL);
	EXPECT_EQ(zilGetBufInfo(test_fd), nullptr);
}

// Targets for the mapped addresses. Three rows limit mapped() to a count of 3, and the 64 bytes
// match the total it reports.
char buffers[3][64];

// Answers MAP_BUFS with count buffers. It does not look at the caller's count, so the list passed
// in must have room for all of them; here that is the count given out by the first pass.
Handler mapped(int32_t count)
{
	return [count](Incoming_request &call) {
		auto &map = call.record<zil_buf_map>();
		if (map.list)
			for (int32_t i = 0; i < count; i++) {
				map.list[i].idx = i + 100;
				map.list[i].total = 64;
				// Any value but zero, to show that zilMapBufs clears it rather than copying it.
				map.list[i].used = 7;
				map.list[i].address = buffers[i];
			}
		map.count = count;
		return 0;
	};
}

TEST_F(Buffer_pools, are_mapped_with_used_cleared_and_unmapped_again)
{
	dev.on(ZIL_IOCTL_MAP_BUFS, mapped(3));
	zilBufMapPtr map = zilMapBufs(test_fd);
	ASSERT_NE(map, nullptr);
	auto reqs = dev.requests_of(ZIL_IOCTL_MAP_BUFS);
	ASSERT_EQ(reqs.size(), 2u);
	// Both directions, a record of 0x18 = 24 bytes and number 0x19; the first pass sends these 24
	// bytes as zeros.
	EXPECT_EQ(reqs[0].code, 0xC0186419u);
	EXPECT_EQ(reqs[0].before, std::vector<uint8_t>(24, 0));
	auto second = reqs[1].sent<zil_buf_map>();
	EXPECT_EQ(second.count, 3);
	EXPECT_EQ(second.virtual_, nullptr);
	EXPECT_NE(second.list, nullptr);
	ASSERT_EQ(map->count, 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(map->list[i].idx, i + 100);
		EXPECT_EQ(map->list[i].total, 64);
		EXPECT_EQ(map->list[i].used, 0);
		EXPECT_EQ(map->list[i].address, buffers[i]);
	}

	EXPECT_EQ(zilUnmapBufs(map), 0);
	// One munmap for each buffer, with its address and its total as the length.
	ASSERT_EQ(dev.munmaps.size(), 3u);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(dev.munmaps[i].address, buffers[i]);
		EXPECT_EQ(dev.munmaps[i].length, 64u);
	}
}

TEST_F(Buffer_pools, mapping_is_null_on_any_failure_without_leaks)
{
	dev.on(ZIL_IOCTL_MAP_BUFS, mapped(2));
	unsigned long n = sweep_allocations([] {
		zilBufMapPtr map = zilMapBufs(test_fd);
		if (map) {
			// This is the only release in the callback, so zilUnmapBufs has to free the list and
			// the map along with the mappings.
			EXPECT_EQ(zilUnmapBufs(map), 0);
		}
		return map != nullptr;
	});
	EXPECT_EQ(n, 3u);
	dev.on(ZIL_IOCTL_MAP_BUFS, mapped(0));
	EXPECT_EQ(zilMapBufs(test_fd), nullptr);
	// nth goes on counting over the whole test. Requests with an odd nth fail and the others
	// report two buffers, so the two passes can never both succeed and the map is null wherever
	// the count stands.
	dev.on(ZIL_IOCTL_MAP_BUFS,
	       [](Incoming_request &c) { return c.nth % 2 ? -EIO : mapped(2)(c); });
	EXPECT_EQ(zilMapBufs(test_fd), nullptr);
}

TEST_F(Buffer_pools, adding_returns_the_granted_count)
{
	// The reply halves the count, so the result 8 can only come from the returned record and not
	// from the 16 asked for.
	dev.on(ZIL_IOCTL_ADD_BUFS,
	       Fake_device::reply<zil_buf_desc>([](zil_buf_desc &d) { d.count = d.count / 2; }));
	EXPECT_EQ(zilAddBufs(test_fd, 16, 4096, 0, 0), 8);
	dev.fail(ZIL_IOCTL_ADD_BUFS, ENOMEM);
	EXPECT_EQ(zilAddBufs(test_fd, 16, 4096, 0, 0), -ENOMEM);
}

} // namespace
} // namespace Zil::Test
