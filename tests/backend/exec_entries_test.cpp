/*
 * EXECBUFFER2's list of entries: taken in order, one entry at a time, so
 * that a list refused at an entry costs only the entries before it,
 * whatever buffer_count says; and lists longer than the records kept in
 * place run as the short ones do.
 */
#include <sys/resource.h>

#include "context_fixture.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZIL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZIL_SANITIZED 1
#endif
#endif

namespace
{

/* Limits the address space to what the process holds now and 256 MiB more
 * for the object's life (not under sanitizers, whose shadow memory an
 * address-space limit breaks: their allocators refuse a block of 32 GiB
 * on their own). */
class Address_space_limit
{
	struct rlimit _saved {};
	bool _set = false;

public:
	Address_space_limit()
	{
#ifndef ZIL_SANITIZED
		long pages = 0;
		if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
			if (std::fscanf(f, "%ld", &pages) != 1)
				pages = 0;
			std::fclose(f);
		}
		if (pages <= 0 || ::getrlimit(RLIMIT_AS, &_saved) != 0)
			return;
		struct rlimit limit = _saved;
		limit.rlim_cur = rlim_t(pages) * 4096 + (rlim_t(256) << 20);
		_set = ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
	}
	~Address_space_limit()
	{
		if (_set)
			::setrlimit(RLIMIT_AS, &_saved);
	}
	Address_space_limit(Address_space_limit const &) = delete;
	Address_space_limit &operator=(Address_space_limit const &) = delete;
};

} // namespace

class Exec_entries : public Context_in_use
{
};

TEST_F(Exec_entries, a_huge_count_is_refused_at_its_first_bad_entry_without_allocating_for_the_rest)
{
	std::uint32_t const batch = batch_buffer(Batch().end());
	struct Case {
		char const *what;
		zil_i915_gem_exec_object2 first;
		char const *line;
	};
	zil_i915_gem_exec_object2 relocating{};
	relocating.handle = batch;
	relocating.relocation_count = 1;
	zil_i915_gem_exec_object2 unknown{};
	unknown.handle = 0x7FFFFFF0;
	Case const cases[] = {
	        {"relocations", relocating, "no relocation supported"},
	        {"unknown handle", unknown, nullptr},
	};
	for (Case const &c : cases) {
		for (std::uint32_t count : {0xFFFFFFFFu, 1u << 27}) {
			/* only the first entry exists: the list must end there */
			zil_i915_gem_exec_object2 entries[1] = {c.first};
			zil_i915_gem_execbuffer2 exec{};
			exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(entries);
			exec.buffer_count = count;
			exec.flags = ZIL_I915_EXEC_NO_RELOC;
			exec.rsvd1 = ctx;
			Capture capture;
			int result;
			{
				Address_space_limit limit;
				errno = 0;
				result = request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
			}
			EXPECT_EQ(result, -1) << c.what << " " << count;
			EXPECT_EQ(errno, EINVAL) << c.what << " " << count;
			auto const lines = texts(capture.take());
			if (c.line) {
				EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.what;
			}
		}
	}
}

TEST_F(Exec_entries, a_list_longer_than_the_records_kept_in_place_runs_its_last_entry_as_the_batch)
{
	constexpr std::uint32_t targets = 40;
	std::vector<std::uint32_t> handles;
	std::vector<Entry> entries;
	Batch batch;
	for (std::uint32_t i = 0; i < targets; i++) {
		handles.push_back(create(4096));
		std::uint64_t const at = 0x100000000ull + std::uint64_t(i) * 0x10000;
		entries.push_back({handles.back(), at});
		batch.store(at + 8, 0xA000 + i);
	}
	std::uint32_t const batch_handle = batch_buffer(batch.end());
	entries.push_back({batch_handle, 0x200000000ull});
	ASSERT_EQ(execute(ctx, entries), 0) << "errno " << errno;
	for (std::uint32_t i = 0; i < targets; i++)
		EXPECT_EQ(dword(handles[i], 8), 0xA000 + i) << i;

	/* every record was stamped: listed again, none is busy */
	Capture capture;
	ASSERT_EQ(execute(ctx, entries), 0);
	EXPECT_TRUE(capture.take().empty());
}
