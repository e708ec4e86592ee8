/*
 * Attaches dataspaces to the process's region map and checks addresses, contents and bookkeeping
 * from the outside. Tests write through one attachment and read through another to prove shared
 * memory, and probe pages to see whether a detach took them away. The region map is shared by the
 * whole process, so tests of its counters note the values at their start and compare against
 * those. A limit on CPU mappings, set through the settings, switches attachments from a mapping
 * each to one shared mapping per dataspace; the fixture clears that limit after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

#include "orvane/framework/attached_dataspace.h"
#include "host/memory/dataspace_object.h"
#include "host/base/env.h"
#include "host/memory/local_region_map.h"
#include "host/base/settings.h"
#include "host/testing/test_log.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using Orvane::addr_t;
using Orvane::Dataspace_capability;
using Orvane::Region_map;

namespace
{

struct Region_map_test : testing::Test {
	Region_map &rm = Orvane::Host::env().rm();

	// The limit is a setting of the process, so a test that lowered it would otherwise push later
	// ones into sharing.
	void TearDown() override { Orvane::Host::Settings::set_cpu_mappings(std::nullopt); }

	// With the defaults, size 0 at offset 0 attaches the whole dataspace.
	Region_map::Attr attr(std::size_t size = 0, std::size_t offset = 0, bool writeable = true)
	{
		Region_map::Attr a{};
		a.size = size;
		a.offset = offset;
		a.writeable = writeable;
		return a;
	}

	// Uses EXPECT because a fatal assertion needs a function that returns void. After a failed
	// attach the test therefore goes on with whatever start holds.
	addr_t attach_ok(Dataspace_capability const &ds, Region_map::Attr const &a)
	{
		Region_map::Attach_result r = rm.attach(ds, a);
		EXPECT_TRUE(r.ok);
		return r.start;
	}
};

} // namespace

TEST_F(Region_map_test, two_attachments_of_one_dataspace_share_its_memory)
{
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(3 * 4096);
	addr_t a = attach_ok(ds, attr());
	// Attaches the last of the three pages, so third[n] and whole[8192 + n] are the same byte.
	addr_t b = attach_ok(ds, attr(4096, 8192));
	ASSERT_NE(a, b);

	auto *whole = reinterpret_cast<unsigned char *>(a);
	auto *third = reinterpret_cast<unsigned char *>(b);
	EXPECT_EQ(whole[8192], 0); /* zero-filled */
	whole[8192 + 5] = 0xab;
	EXPECT_EQ(third[5], 0xab);
	third[100] = 0x17;
	EXPECT_EQ(whole[8192 + 100], 0x17);

	rm.detach(a);
	EXPECT_EQ(third[5], 0xab); /* the other attachment stays */
	rm.detach(b);
}

/* Whether the page at 'at' is mapped. */
static bool page_mapped(addr_t at)
{
	// msync fails for a page that is not mapped and does not touch the memory, so a missing page
	// can be probed without a fault. The address must lie on a page boundary; another one fails
	// too and would look unmapped.
	return ::msync(reinterpret_cast<void *>(at), 4096, MS_ASYNC) == 0;
}

TEST_F(Region_map_test, past_the_limit_attachments_share_one_mapping_of_their_dataspace_until_the_last_goes)
{
	/* no mapping of its own allowed: every writable attachment shares */
	Orvane::Host::Settings::set_cpu_mappings(0);
	// Holds back the warning that sharing past the limit logs.
	Orvane::Host::Test_log::Capture quiet;
	auto &local = dynamic_cast<Orvane::Host::Local_region_map &>(rm);
	// Attachments and mappings are counted apart: the three attachments below add three to one
	// count and one to the other.
	std::size_t const mappings = local.mappings(), attachments = local.attachments();
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(3 * 4096);

	addr_t const a = attach_ok(ds, attr(4096, 4096));
	addr_t const b = attach_ok(ds, attr(4096, 4096));
	addr_t const whole = attach_ok(ds, attr());
	EXPECT_EQ(a, b) << "the same range of the one mapping";
	EXPECT_EQ(whole + 4096, a) << "an attachment lies at its offset";
	EXPECT_EQ(local.mappings(), mappings + 1);
	EXPECT_EQ(local.attachments(), attachments + 3);

	// a and b are the same address, attached twice, so this takes away one of two attachments and
	// the pages must stay.
	rm.detach(a);
	EXPECT_TRUE(page_mapped(a)) << "attached twice, detached once";
	*reinterpret_cast<volatile unsigned char *>(b) = 0x42;
	EXPECT_EQ(reinterpret_cast<unsigned char *>(whole)[4096], 0x42);
	// The attachment of the whole dataspace goes while a single page of it is still attached,
	// which must keep the shared mapping alive.
	rm.detach(whole);
	EXPECT_TRUE(page_mapped(a)) << "one attachment left";
	EXPECT_EQ(local.attachments(), attachments + 1);

	rm.detach(b);
	EXPECT_FALSE(page_mapped(a)) << "the last one went";
	// The mapping goes as a whole, including the first page, whose own attachment ended earlier.
	EXPECT_FALSE(page_mapped(whole));
	EXPECT_EQ(local.mappings(), mappings);
	EXPECT_EQ(local.attachments(), attachments);
	rm.detach(b); /* nothing starts there any more */
	EXPECT_EQ(local.attachments(), attachments);
}

TEST_F(Region_map_test, each_attachment_is_a_mapping_of_exactly_its_pages_that_ends_at_detach)
{
	auto &local = dynamic_cast<Orvane::Host::Local_region_map &>(rm);
	std::size_t const mappings = local.mappings();
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(4 * 4096);

	addr_t const a = attach_ok(ds, attr(4096, 4096));
	addr_t const b = attach_ok(ds, attr(4096, 4096));
	// Covers pages 2 and 3 of the dataspace, so its second page, written below, is page 3, which
	// is read back at 3 * 4096 once all three mappings are gone.
	addr_t const pair = attach_ok(ds, attr(2 * 4096, 2 * 4096));
	EXPECT_NE(a, b) << "a mapping each";
	EXPECT_EQ(local.mappings(), mappings + 3);
	EXPECT_EQ(local.sharing(), 0u);

	*reinterpret_cast<volatile unsigned char *>(a) = 0x42;
	EXPECT_EQ(*reinterpret_cast<unsigned char *>(b), 0x42) << "the same memory";
	reinterpret_cast<unsigned char *>(pair)[4096] = 0x17;

	rm.detach(a);
	EXPECT_FALSE(page_mapped(a)) << "its pages are gone at once";
	EXPECT_TRUE(page_mapped(b));
	rm.detach(b);
	EXPECT_FALSE(page_mapped(b));
	EXPECT_TRUE(page_mapped(pair + 4096));
	rm.detach(pair);
	EXPECT_FALSE(page_mapped(pair));
	// Parked mappings are not part of this count, which is why the test of the limit adds parked()
	// to it.
	EXPECT_EQ(local.mappings(), mappings);

	/* the memory stays with the dataspace */
	addr_t const whole = attach_ok(ds, attr());
	EXPECT_EQ(reinterpret_cast<unsigned char *>(whole)[4096], 0x42);
	EXPECT_EQ(reinterpret_cast<unsigned char *>(whole)[3 * 4096], 0x17);
	rm.detach(whole);
}

TEST_F(Region_map_test, a_detached_buffer_range_waits_moved_away_for_its_next_attachment)
{
	auto &local = dynamic_cast<Orvane::Host::Local_region_map &>(rm);
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(8 * 4096);
	/* parking one range first lets those of gone dataspaces go */
	rm.detach(attach_ok(ds, attr(2 * 4096, 6 * 4096)));
	// The baseline includes the range just parked, the last two pages of ds. That one matters for
	// the sum at the end.
	std::size_t const parked = local.parked();

	// Takes pages 1 to 4. A later attachment finds the parked mapping again by this same offset
	// and size.
	addr_t const first = attach_ok(ds, attr(4 * 4096, 4096));
	reinterpret_cast<unsigned char *>(first)[3 * 4096] = 0x33;
	rm.detach(first);
	EXPECT_FALSE(page_mapped(first)) << "the detached address faults at once";
	EXPECT_FALSE(page_mapped(first + 3 * 4096));
	EXPECT_EQ(local.parked(), parked + 1);

	// Starts at the same offset but is two pages long instead of four, so the parked mapping does
	// not fit and stays parked.
	addr_t const other = attach_ok(ds, attr(2 * 4096, 4096));
	EXPECT_EQ(local.parked(), parked + 1) << "another range is a mapping of its own";
	addr_t const again = attach_ok(ds, attr(4 * 4096, 4096));
	EXPECT_EQ(local.parked(), parked) << "the parked one serves the same range";
	// The byte written before the detach is still there, though the mapping was moved away and
	// brought back.
	EXPECT_EQ(reinterpret_cast<unsigned char *>(again)[3 * 4096], 0x33);
	rm.detach(other);
	rm.detach(again);
	EXPECT_EQ(local.parked(), parked + 2);

	/* once no one holds the dataspace, its parked mappings go */
	ds = Dataspace_capability();
	Dataspace_capability next = Orvane::Host::alloc_dataspace(2 * 4096);
	rm.detach(attach_ok(next, attr()));
	// With P as the baseline, P + 2 were parked. Three belonged to ds: the first two-page range,
	// other and again. They go and the range of next comes, so P + 2 - 3 + 1 = P.
	EXPECT_EQ(local.parked(), parked) << "the new one's instead of the three of the gone one";
}

TEST_F(Region_map_test, past_the_limit_an_attachment_shares_its_dataspaces_mapping_with_one_warning)
{
	auto &local = dynamic_cast<Orvane::Host::Local_region_map &>(rm);
	// The sum below takes each live mapping for one of its own, so no sharing may be left from
	// before.
	ASSERT_EQ(local.sharing(), 0u);
	/* mappings of their own, the parked ones included */
	std::size_t const own = local.mappings() + local.parked();
	// Leaves room for exactly two more mappings, however many are live or parked at this point.
	Orvane::Host::Settings::set_cpu_mappings(own + 2);
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(8 * 4096);

	Orvane::Host::Test_log::Capture capture;
	std::vector<addr_t> at;
	for (std::size_t i = 0; i < 6; i++)
		at.push_back(attach_ok(ds, attr(4096, i * 4096)));
	// Pages 0 and 1 get mappings of their own and use up the limit; pages 2 to 5 share. That is
	// why at[2] and at[3] are neighbours.
	EXPECT_EQ(local.sharing(), 4u) << "two of their own, then sharing";
	EXPECT_EQ(at[3], at[2] + 4096) << "inside the one mapping at their offsets";
	std::vector<Orvane::Host::Test_log::Line> const lines = capture.take();
	ASSERT_EQ(lines.size(), 1u) << "one line for all";
	EXPECT_EQ(lines[0].level, Orvane::Log::Level::WARNING);
	EXPECT_NE(lines[0].text.find("ORVANE_CPU_MAPPINGS"), std::string::npos) << lines[0].text;
	EXPECT_NE(lines[0].text.find("vm.max_map_count"), std::string::npos) << lines[0].text;

	// Writes to all six before reading any, so two attachments that wrongly showed the same page
	// would overwrite each other's number.
	for (std::size_t i = 0; i < at.size(); i++)
		reinterpret_cast<volatile unsigned char *>(at[i])[1] = static_cast<unsigned char>(i + 1);
	for (std::size_t i = 0; i < at.size(); i++)
		EXPECT_EQ(reinterpret_cast<unsigned char *>(at[i])[1], i + 1) << "attachment " << i;
	for (addr_t a : at)
		rm.detach(a);
	EXPECT_EQ(local.sharing(), 0u);
}

// Sets the variable, lets reset() read it, and compares both the value and the list of problems.
// The highest number accepted is 2147483648, and one more is refused.
TEST_F(Region_map_test, the_limit_on_mappings_of_their_own_is_read_strictly_from_its_setting)
{
	namespace Settings = Orvane::Host::Settings;
	Orvane::Host::Test_log::Capture capture;
	struct Case {
		char const *text;
		// Empty for a refused text, the same as without the variable; the field problem tells the
		// two apart.
		std::optional<std::uint64_t> most;
		bool problem;
	};
	for (Case const &c : {Case{"1000", 1000, false}, Case{"0", 0, false},
	                      Case{"2147483648", 1ULL << 31, false}, Case{"2147483649", {}, true},
	                      Case{"abc", {}, true}, Case{"-5", {}, true}, Case{"1K", {}, true}}) {
		::setenv("ORVANE_CPU_MAPPINGS", c.text, 1);
		Settings::reset();
		EXPECT_EQ(Settings::cpu_mappings(), c.most) << c.text;
		std::vector<Settings::Problem> const problems = Settings::problems();
		// Looks for the name instead of counting problems, so another variable of the surroundings
		// that cannot be read does not disturb the test.
		bool const named = std::any_of(problems.begin(), problems.end(), [](auto const &p) {
			return p.name == "ORVANE_CPU_MAPPINGS";
		});
		EXPECT_EQ(named, c.problem) << c.text;
	}
	::unsetenv("ORVANE_CPU_MAPPINGS");
	// Reads the settings once more without the variable, so that no case's limit reaches later
	// tests.
	Settings::reset();
	EXPECT_EQ(Settings::cpu_mappings(), std::nullopt) << "the host's limit by default";
}

TEST_F(Region_map_test, dataspace_sizes_are_rounded_to_pages)
{
	EXPECT_EQ(Orvane::dataspace_size(Orvane::Host::alloc_dataspace(1)), 4096u);
	EXPECT_EQ(Orvane::dataspace_size(Orvane::Host::alloc_dataspace(8192)), 8192u);
	// An invalid capability has size 0 and is not an error here, unlike in attach.
	EXPECT_EQ(Orvane::dataspace_size(Dataspace_capability()), 0u);
}

TEST_F(Region_map_test, invalid_capability_is_refused)
{
	Region_map::Attach_result r = rm.attach(Dataspace_capability(), attr());
	EXPECT_FALSE(r.ok);
	EXPECT_EQ(r.error, Region_map::Attach_error::INVALID_DATASPACE);
}

TEST_F(Region_map_test, ranges_beyond_the_dataspace_are_refused)
{
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(2 * 4096);
	// The dataspace has 8192 bytes. 12288 from 0 is too long, 4097 from 4096 ends at 8193, 0 from
	// 8192 leaves nothing to attach, and 4096 from 100 would fit but does not start on a page.
	struct Case {
		std::size_t size, offset;
	} const cases[] = {{3 * 4096, 0}, {4096 + 1, 4096}, {0, 2 * 4096}, {4096, 100}};
	for (Case const &c : cases) {
		Region_map::Attach_result r = rm.attach(ds, attr(c.size, c.offset));
		EXPECT_FALSE(r.ok) << c.size << " at " << c.offset;
		EXPECT_EQ(r.error, Region_map::Attach_error::REGION_CONFLICT);
	}
}

TEST_F(Region_map_test, use_at_places_the_attachment_and_refuses_an_occupied_address)
{
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(4096);
	/* find a free spot of the address space, then give it up */
	void *spot = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(spot, MAP_FAILED);
	::munmap(spot, 4096);

	Region_map::Attr a = attr();
	a.use_at = true;
	a.at = reinterpret_cast<addr_t>(spot);
	EXPECT_EQ(attach_ok(ds, a), a.at);

	// The address now belongs to the first attachment. A second one is refused and does not
	// replace it, as a mapping with MAP_FIXED would.
	Region_map::Attach_result again = rm.attach(ds, a);
	EXPECT_FALSE(again.ok);
	EXPECT_EQ(again.error, Region_map::Attach_error::REGION_CONFLICT);
	rm.detach(a.at);
}

TEST_F(Region_map_test, read_only_attachment_is_not_writable)
{
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(4096);
	addr_t a = attach_ok(ds, attr(0, 0, false));
	// The write runs in a child process, so the fault ends the child while the test goes on to
	// detach.
	EXPECT_DEATH(*reinterpret_cast<volatile char *>(a) = 1, "");
	rm.detach(a);
}

TEST_F(Region_map_test, detach_of_an_unknown_address_is_ignored)
{
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(4096);
	addr_t a = attach_ok(ds, attr());
	// This is the first address after the one attached page; a detach needs the start of an
	// attachment.
	rm.detach(a + 4096);
	rm.detach(0);
	*reinterpret_cast<volatile char *>(a) = 1; /* still mapped */
	rm.detach(a);
}

TEST_F(Region_map_test, memory_outlives_the_last_capability_while_attached)
{
	// Declared outside the block, so the address survives the capability, which is gone when the
	// memory is written.
	addr_t a;
	{
		Dataspace_capability ds = Orvane::Host::alloc_dataspace(4096);
		a = attach_ok(ds, attr());
	}
	std::memset(reinterpret_cast<void *>(a), 0x5a, 4096);
	EXPECT_EQ(reinterpret_cast<unsigned char *>(a)[4095], 0x5a);
	rm.detach(a);
}

TEST(Attached_dataspace_test, attaches_for_its_lifetime)
{
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(4096);
	{
		Orvane::Attached_dataspace writer(Orvane::Host::env().rm(), ds, true);
		// Element 3 covers bytes 12 to 15, which the reader must see through its own attachment of
		// the same dataspace.
		writer.local_addr<std::uint32_t>()[3] = 0xfeedbeef;
		Orvane::Attached_dataspace reader(Orvane::Host::env().rm(), ds);
		EXPECT_EQ(reader.size(), 4096u);
		EXPECT_EQ(reader.local_addr<std::uint32_t>()[3], 0xfeedbeefu);
	}
	EXPECT_THROW(Orvane::Attached_dataspace(Orvane::Host::env().rm(), Dataspace_capability()),
	             Orvane::Attached_dataspace::Invalid_dataspace);
}

TEST(Ram_allocator_test, hands_out_zero_filled_dataspaces)
{
	Dataspace_capability ds = Orvane::Host::env().ram().alloc(10000);
	// 10000 bytes need three pages, so the size is 3 * 4096 = 12288.
	EXPECT_EQ(Orvane::dataspace_size(ds), 12288u);
	Orvane::Attached_dataspace att(Orvane::Host::env().rm(), ds, true);
	for (std::size_t i = 0; i < att.size(); i += 512)
		EXPECT_EQ(att.local_addr<unsigned char>()[i], 0);
	Orvane::Host::env().ram().free(ds);
}

// All threads use one dataspace and alternate between its two pages, so attachments of the same
// range come and go at once.
TEST_F(Region_map_test, many_threads_attach_and_detach_independently)
{
	auto &local = dynamic_cast<Orvane::Host::Local_region_map &>(rm);
	std::size_t const before = local.attachments();
	Dataspace_capability ds = Orvane::Host::alloc_dataspace(2 * 4096);
	std::vector<std::thread> threads;
	// Threads add to this and the main thread checks it after joining them.
	std::atomic<int> failures{0};
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&, t] {
			for (int i = 0; i < 200; i++) {
				Region_map::Attach_result r =
				        rm.attach(ds, attr(4096, 4096 * (i % 2)));
				if (!r.ok) {
					failures++;
					continue;
				}
				auto *p = reinterpret_cast<volatile unsigned char *>(r.start);
				// Each thread has a byte of its own in the page, so a wrong value cannot come from
				// another thread's write.
				p[t] = static_cast<unsigned char>(t + 1);
				if (p[t] != t + 1)
					failures++;
				rm.detach(r.start);
			}
		});
	for (auto &thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(local.attachments(), before);
}
