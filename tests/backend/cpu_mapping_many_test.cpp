/*
 * More buffers CPU-mapped at once than the host's limit on mappings
 * (vm.max_map_count): every mapping reaches its own buffer, as its CPU
 * word and the GPU's copy of it show.
 */
#include <fstream>

#include "context_fixture.h"

using namespace Zil::Test;

namespace
{

std::uint64_t host_mapping_limit()
{
	std::ifstream in("/proc/sys/vm/max_map_count");
	std::uint64_t limit = 0;
	in >> limit;
	return limit;
}

std::uint32_t word_of(std::size_t i)
{
	return 0xB0000000u ^ std::uint32_t(i);
}

} // namespace

class Cpu_mapping_many : public Context_test
{
};

TEST_F(Cpu_mapping_many, more_buffers_than_the_hosts_mapping_limit_are_mapped_each_to_its_own)
{
	std::uint64_t const limit = host_mapping_limit();
	if (limit == 0 || limit > 1000000)
		GTEST_SKIP() << "host mapping limit " << limit;
	std::size_t const count = std::size_t(limit) + 1000;

	std::vector<std::uint32_t> handles(count);
	std::vector<std::uint32_t *> words(count);
	for (std::size_t i = 0; i < count; i++) {
		handles[i] = create(4096);
		ASSERT_NE(handles[i], 0u) << i;
		words[i] = static_cast<std::uint32_t *>(map(handles[i]));
		ASSERT_NE(words[i], nullptr) << "buffer " << i << " of " << count;
		*words[i] = word_of(i);
	}
	for (std::size_t i = 0; i < count; i++)
		ASSERT_EQ(*words[i], word_of(i)) << "buffer " << i;

	/* the GPU copies the first word of a sample of them into one buffer */
	std::vector<std::size_t> sample;
	for (std::size_t i = 0; i < count; i += count / 60)
		sample.push_back(i);
	sample.push_back(count - 1);
	std::uint32_t const result = create(4096);
	std::vector<Entry> entries{{result, 0x100000}};
	Batch batch;
	for (std::size_t k = 0; k < sample.size(); k++) {
		std::uint64_t const src = 0x200000 + k * 0x1000;
		entries.push_back({handles[sample[k]], src});
		batch.raw(0x54F00008)
		        .raw(3u << 24 | 0xCCu << 16 | 4096)
		        .raw(std::uint32_t(k))
		        .raw(1u << 16 | std::uint32_t(k + 1))
		        .raw(0x100000)
		        .raw(0)
		        .raw(0)
		        .raw(4096)
		        .raw(std::uint32_t(src))
		        .raw(std::uint32_t(src >> 32));
	}
	entries.push_back({batch_buffer(batch.end()), 0x10000000});
	std::uint32_t const ctx = context_create();
	ASSERT_EQ(execute(ctx, entries), 0) << "errno " << errno;
	for (std::size_t k = 0; k < sample.size(); k++)
		EXPECT_EQ(dword(result, k * 4), word_of(sample[k])) << "buffer " << sample[k];

	for (std::uint32_t handle : handles)
		ASSERT_EQ(close(handle), 0);
}
