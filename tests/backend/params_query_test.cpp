/*
 * The topology QUERY: the sizing call, the record copied from the block,
 * and the requests it refuses without writing anything.
 */
#include "context_fixture.h"

using namespace Zil::Test;
namespace Test_gpu = Orvane::Host::Test_gpu;

namespace
{

// Fetches the topology record through a query with a single item and compares its bytes with the
// fields of the device block. A fetch takes two runs on the same item: with length 0 the item
// receives the size, then with a buffer of that size it receives the record. The record is a
// header of 16 bytes made of 16-bit numbers, followed by the slice mask, the subslice masks and
// the EU masks. Tests with a block of their own must put it in place and start a new session
// before they query.
struct Query {
	zil_i915_query_item item{};
	zil_i915_query query{};

	// The query keeps the address of the item in the same object, so a copy of a Query would still
	// point to the item of the original.
	explicit Query(std::uint64_t id = ZIL_I915_QUERY_TOPOLOGY_INFO)
	{
		item.query_id = id;
		query.num_items = 1;
		query.items_ptr = reinterpret_cast<std::uintptr_t>(&item);
	}

	int run() { return request(ZIL_IOCTL_I915_QUERY, &query); }
};

// Reads a number of two bytes, low byte first: 0x02 0x00 gives 2. Both at and at + 1 must lie
// inside the record.
std::uint16_t u16(std::vector<std::uint8_t> const &r, std::size_t at)
{
	return std::uint16_t(r[at] | r[at + 1] << 8);
}

} // namespace

class Params_query : public Context_test
{
protected:
	/* The record for the current block: sizing call, then the fetch. */
	std::vector<std::uint8_t> topology()
	{
		Query q;
		EXPECT_EQ(q.run(), 0);
		EXPECT_GT(q.item.length, 0);
		// A failed check above does not end the function, so a negative length is raised to 0
		// before it could turn into a huge size. The 0xEE fill makes bytes that were not written
		// stand out.
		std::vector<std::uint8_t> record(std::size_t(std::max(q.item.length, 0)), 0xEE);
		q.item.data_ptr = reinterpret_cast<std::uintptr_t>(record.data());
		std::int32_t const length = q.item.length;
		EXPECT_EQ(q.run(), 0);
		EXPECT_EQ(q.item.length, length) << "the fetch leaves the length alone";
		return record;
	}

	void use_profile(Gpu::Info const &info)
	{
		Test_gpu::set_profile(info);
		// The new block counts only for a session started after it was set.
		zil_init();
	}
};

TEST_F(Params_query, the_default_topology_is_the_blocks_with_its_masks_after_the_header)
{
	Gpu::Info const info = Test_gpu::default_profile();
	std::vector<std::uint8_t> const r = topology();
	/* 1 slice, subslice stride 1, 6 subslices, EU stride 2 */
	ASSERT_EQ(r.size(), 17u + 1 + 12);
	EXPECT_EQ(u16(r, 0), 0);
	EXPECT_EQ(u16(r, 2), info.max_slices);
	EXPECT_EQ(u16(r, 4), info.max_subslices);
	EXPECT_EQ(u16(r, 6), info.max_eus_per_subslice);
	// The offsets at 8 and 12 count from the end of the 16-byte header: 1 puts the subslice masks
	// at byte 17 and 2 puts the EU masks at byte 18.
	EXPECT_EQ(u16(r, 8), 1);
	EXPECT_EQ(u16(r, 10), info.ss_stride);
	EXPECT_EQ(u16(r, 12), 2);
	EXPECT_EQ(u16(r, 14), info.eu_stride);
	EXPECT_EQ(r[16], info.topo_slice_mask);
	EXPECT_EQ(r[17], info.topo_subslice_mask[0]);
	for (std::size_t i = 0; i < 12; i++)
		EXPECT_EQ(r[18 + i], info.topo_eu_mask[i]) << i;
}

TEST_F(Params_query, a_block_with_eu_stride_1_gives_a_24_byte_record)
{
	Gpu::Info info = Test_gpu::default_profile();
	info.max_slices = 1;
	info.ss_stride = 1;
	info.max_subslices = 6;
	info.eu_stride = 1;
	info.topo_slice_mask = 0x01;
	info.topo_subslice_mask[0] = 0x3F;
	for (std::size_t i = 0; i < 6; i++)
		info.topo_eu_mask[i] = std::uint8_t(0x10 + i);
	use_profile(info);

	std::vector<std::uint8_t> const r = topology();
	// 16 bytes of header, 1 of slice mask, 1 of subslice mask and 6 subslices with 1 EU byte each
	// make 24.
	ASSERT_EQ(r.size(), 24u);
	EXPECT_EQ(u16(r, 12), 2) << "eu_offset";
	EXPECT_EQ(r[16], 0x01);
	EXPECT_EQ(r[17], 0x3F);
	for (std::size_t i = 0; i < 6; i++)
		EXPECT_EQ(r[18 + i], 0x10 + i) << i;
}

TEST_F(Params_query, a_two_slice_block_copies_subslice_and_eu_masks_of_both)
{
	Gpu::Info info = Test_gpu::default_profile();
	info.max_slices = 2;
	info.ss_stride = 1;
	info.max_subslices = 4;
	info.eu_stride = 1;
	info.topo_slice_mask = 0x3;
	info.topo_subslice_mask[0] = 0x0F;
	info.topo_subslice_mask[1] = 0x07;
	for (std::size_t i = 0; i < 8; i++)
		info.topo_eu_mask[i] = std::uint8_t(0xA0 + i);
	use_profile(info);

	std::vector<std::uint8_t> const r = topology();
	// Two slices need 2 subslice bytes and 2 * 4 * 1 = 8 EU bytes, 27 bytes in all. The EU masks
	// move to offset 1 + 2 = 3, which is byte 19 of the record.
	ASSERT_EQ(r.size(), 17u + 2 + 8);
	EXPECT_EQ(u16(r, 12), 3);
	EXPECT_EQ(r[17], 0x0F);
	EXPECT_EQ(r[18], 0x07);
	for (std::size_t i = 0; i < 8; i++)
		EXPECT_EQ(r[19 + i], 0xA0 + i) << i;
}

TEST_F(Params_query, refused_queries_write_nothing)
{
	std::uint8_t data[64];
	struct Case {
		char const *what;
		std::uint32_t num_items;
		std::uint64_t query_id;
		std::int32_t length;
	} const cases[] = {
	        {"no item", 0, 1, 64},
	        {"two items", 2, 1, 64},
	        {"another query", 1, 2, 64},
	        {"query 0", 1, 0, 64},
	        {"a length shorter than the record", 1, 1, 29},
	        {"a negative length", 1, 1, -1},
	};
	for (Case const &c : cases) {
		// There are two items even where one is announced, so the case that announces two points
		// to real memory for both.
		zil_i915_query_item items[2] = {};
		for (auto &item : items) {
			item.query_id = c.query_id;
			item.length = c.length;
			item.data_ptr = reinterpret_cast<std::uintptr_t>(data);
		}
		zil_i915_query q{c.num_items, 0, reinterpret_cast<std::uintptr_t>(items)};
		std::memset(data, 0xEE, sizeof(data));
		errno = 0;
		EXPECT_EQ(request(ZIL_IOCTL_I915_QUERY, &q), -1) << c.what;
		EXPECT_EQ(errno, EINVAL) << c.what;
		EXPECT_EQ(items[0].length, c.length) << c.what;
		for (std::uint8_t byte : data)
			ASSERT_EQ(byte, 0xEE) << c.what;
	}
}

TEST_F(Params_query, a_length_that_holds_the_record_is_enough)
{
	// Exactly the size of the default record, 17 + 1 + 12 bytes; together with the refused 29 this
	// fixes the limit.
	std::uint8_t data[30];
	Query q;
	q.item.length = 30;
	q.item.data_ptr = reinterpret_cast<std::uintptr_t>(data);
	EXPECT_EQ(q.run(), 0);
}

TEST_F(Params_query, a_block_without_a_valid_topology_is_refused)
{
	Gpu::Info info = Test_gpu::default_profile();
	info.topo_valid = 0;
	use_profile(info);
	Query q;
	// A value that no answer would give shows that the refused query left the length alone.
	q.item.length = 1234;
	EXPECT_EQ(q.run(), -1);
	EXPECT_EQ(errno, EINVAL);
	EXPECT_EQ(q.item.length, 1234);
}

TEST_F(Params_query, masks_beyond_the_block_are_refused)
{
	Gpu::Info info = Test_gpu::default_profile();
	info.max_slices = 16;
	info.max_subslices = 16;
	info.eu_stride = 2; /* 512 bytes of EU masks: more than the block holds */
	use_profile(info);
	Query q;
	// The length is still 0 here, so the sizing call itself is refused and no size is promised for
	// masks that cannot be copied.
	EXPECT_EQ(q.run(), -1);
	EXPECT_EQ(errno, EINVAL);
}
