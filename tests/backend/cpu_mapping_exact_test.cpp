/*
 * A buffer's CPU mapping is a mapping of exactly its pages that ends when
 * the buffer's mapping ends: after zil_munmap or GEM_CLOSE its pages are
 * gone from the process and a stale pointer faults. Past the limit on
 * mappings of their own (a setting here) buffers share their chunk's
 * mapping, with one warning, and keep working.
 */
#include <sys/mman.h>

#include "context_fixture.h"
#include "host/base/settings.h"
#include "host/memory/local_region_map.h"
#include "orvane/vfs_gpu.h"
#include "zil_backend.h"

using namespace Zil::Test;

namespace
{

/* Whether the page at 'at' is mapped in the process. */
bool page_mapped(void const *at)
{
	return ::msync(const_cast<void *>(at), 4096, MS_ASYNC) == 0;
}

Orvane::Host::Local_region_map &region_map()
{
	return dynamic_cast<Orvane::Host::Local_region_map &>(vfs_gpu_env().rm());
}

} // namespace

class Cpu_mapping_exact : public Context_test
{
protected:
	void TearDown() override
	{
		Orvane::Host::Settings::set_cpu_mappings(std::nullopt);
		Context_test::TearDown();
	}

	int munmap_buffer(std::uint32_t handle, void *at) { return zil_munmap(at, vram_of(handle).size); }
};

struct Mapping_end {
	char const *name;
	bool by_close;
};

class Cpu_mapping_ends : public Cpu_mapping_exact, public ::testing::WithParamInterface<Mapping_end>
{
};

TEST_P(Cpu_mapping_ends, a_buffers_pages_leave_the_process_when_its_mapping_ends)
{
	std::uint32_t const handle = create(3 * 4096);
	std::uint32_t const neighbour = create(4096);
	auto *const at = static_cast<std::uint8_t *>(map(handle));
	auto *const other = static_cast<std::uint8_t *>(map(neighbour));
	ASSERT_NE(at, nullptr);
	ASSERT_NE(other, nullptr);
	at[0] = 1;
	for (std::size_t page = 0; page < 3; page++)
		EXPECT_TRUE(page_mapped(at + page * 4096));

	if (GetParam().by_close)
		ASSERT_EQ(close(handle), 0);
	else
		ASSERT_EQ(munmap_buffer(handle, at), 0);
	for (std::size_t page = 0; page < 3; page++)
		EXPECT_FALSE(page_mapped(at + page * 4096)) << "page " << page;
	EXPECT_TRUE(page_mapped(other)) << "the neighbour's mapping stays";
}

INSTANTIATE_TEST_SUITE_P(Ends, Cpu_mapping_ends,
                         ::testing::Values(Mapping_end{"munmap", false}, Mapping_end{"close", true}),
                         [](auto const &info) { return std::string(info.param.name); });

TEST_F(Cpu_mapping_exact, a_write_through_a_stale_pointer_faults)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
	        {
		        /* a neighbour in the chunk stays mapped */
		        map(create(4096));
		        std::uint32_t const handle = create(4096);
		        auto *const at = static_cast<std::uint32_t volatile *>(map(handle));
		        close(handle);
		        at[1] = 0xDEAD;
	        },
	        "");
}

TEST_F(Cpu_mapping_exact, past_the_setting_buffers_share_their_chunks_mapping_and_keep_working)
{
	std::size_t const before = region_map().sharing();
	Orvane::Host::Settings::set_cpu_mappings(region_map().mappings() + region_map().parked() + 4);
	Orvane::Host::Test_log::Capture capture;

	std::vector<std::uint32_t> handles;
	std::vector<std::uint32_t *> words;
	for (std::uint32_t i = 0; i < 16; i++) {
		handles.push_back(create(4096));
		words.push_back(static_cast<std::uint32_t *>(map(handles.back())));
		ASSERT_NE(words.back(), nullptr);
		words.back()[0] = 0xB0000000u | i;
	}
	EXPECT_GE(region_map().sharing(), before + 12);
	std::vector<std::string> const lines = texts(capture.take());
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find("ORVANE_CPU_MAPPINGS"), std::string::npos) << lines[0];

	/* the GPU sees each buffer's word where the CPU wrote it */
	std::uint32_t const ctx = context_create();
	std::uint32_t const result = create(4096);
	std::vector<Entry> entries{{result, 0x100000}};
	Batch batch;
	for (std::uint32_t i = 0; i < 16; i++) {
		std::uint64_t const src = 0x200000 + i * 0x1000;
		entries.push_back({handles[i], src});
		batch.raw(0x54F00008)
		        .raw(3u << 24 | 0xCCu << 16 | 4096)
		        .raw(i)
		        .raw(1u << 16 | (i + 1))
		        .raw(0x100000)
		        .raw(0)
		        .raw(0)
		        .raw(4096)
		        .raw(std::uint32_t(src))
		        .raw(0);
	}
	entries.push_back({batch_buffer(batch.end()), 0x10000000});
	ASSERT_EQ(execute(ctx, entries), 0) << "errno " << errno;
	for (std::uint32_t i = 0; i < 16; i++) {
		EXPECT_EQ(words[i][0], 0xB0000000u | i) << "buffer " << i;
		EXPECT_EQ(dword(result, i * 4), 0xB0000000u | i) << "buffer " << i;
	}
}
