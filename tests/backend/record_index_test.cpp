/*
 * The hash index of a context's buffer records: every present record is
 * found and every removed one is not, through growth and through removals
 * that shift probe runs back; its table lives in the given allocator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "backend/record_index.h"

namespace
{

struct Record {
	std::uint64_t key;
	std::uint64_t id() const { return key; }
};

class Counting_alloc : public Orvane::Allocator
{
	std::size_t _held = 0;

public:
	void *alloc(std::size_t size) override
	{
		_held += size;
		return ::operator new(size);
	}
	void free(void *ptr, std::size_t size) override
	{
		_held -= size;
		::operator delete(ptr);
	}
	std::size_t consumed() const override { return _held; }
};

void add(Zil::Record_index<Record> &index, Record &r)
{
	index.reserve();
	index.insert(r);
}

} // namespace

TEST(Record_index, finds_present_records_and_not_removed_ones_in_any_removal_order)
{
	/* dense handles, one apart, and ids that share low bits */
	for (std::uint64_t const stride : {1ull, 1ull << 32, 4096ull}) {
		Counting_alloc alloc;
		{
			Zil::Record_index<Record> index(alloc);
			std::vector<Record> records(3000);
			for (std::size_t i = 0; i < records.size(); i++) {
				records[i].key = 1 + i * stride;
				add(index, records[i]);
			}
			std::vector<std::size_t> order(records.size());
			for (std::size_t i = 0; i < order.size(); i++)
				order[i] = i;
			std::shuffle(order.begin(), order.end(), std::mt19937(7));
			std::vector<bool> present(records.size(), true);
			for (std::size_t n = 0; n < order.size(); n++) {
				index.remove(records[order[n]]);
				present[order[n]] = false;
				if (n % 97 != 0)
					continue;
				for (std::size_t i = 0; i < records.size(); i++)
					ASSERT_EQ(index.find(records[i].key), present[i] ? &records[i] : nullptr)
					        << "stride " << stride << ", record " << i;
			}
			EXPECT_EQ(index.find(1), nullptr);
			EXPECT_GT(alloc.consumed(), 0u);
		}
		EXPECT_EQ(alloc.consumed(), 0u) << "the table went back to its allocator";
	}
}

TEST(Record_index, an_empty_index_finds_nothing_and_ignores_removals)
{
	Counting_alloc alloc;
	Zil::Record_index<Record> index(alloc);
	Record r{5};
	EXPECT_EQ(index.find(5), nullptr);
	index.remove(r);
	add(index, r);
	Record other{6};
	index.remove(other);
	EXPECT_EQ(index.find(5), &r);
	EXPECT_EQ(index.find(6), nullptr);
}
