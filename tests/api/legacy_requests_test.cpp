/* Legacy functions with logic of their own: mapping, DMA with its
 * attempts, the lock, reserved contexts, statistics labels. */
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

using Legacy_map = Api_test;

TEST_F(Legacy_map, refuses_a_negative_descriptor_without_the_backend)
{
	// Points to itself, a value that no mapping would store by chance, so the last check proves
	// that the output was not written.
	void *address = &address;
	EXPECT_EQ(zilMap(-1, 0x1000, 4096, &address), -EINVAL);
	EXPECT_TRUE(dev.mmaps.empty());
	EXPECT_EQ(address, &address);
}

TEST_F(Legacy_map, asks_for_whole_pages_with_shared_read_write_access)
{
	// The expected lengths depend on the machine's page size, so it is asked for at run time.
	long page = sysconf(_SC_PAGESIZE);
	char target[8];
	dev.mmap_handler = [&](Mmap_call const &) { return static_cast<void *>(target); };
	struct Case {
		uint32_t size;
		size_t length;
	};
	// With pages of 4096 bytes the sizes 1 and 4096 ask for 4096, 4097 asks for 8192, and 0 stays
	// 0 but is still passed on to the backend.
	for (Case c : {Case{1, size_t(page)}, Case{uint32_t(page), size_t(page)},
	               Case{uint32_t(page) + 1, size_t(2 * page)}, Case{0, 0}}) {
		// Each case expects exactly one mapping in the log.
		dev.mmaps.clear();
		void *address = nullptr;
		EXPECT_EQ(zilMap(test_fd, 0xABC000, c.size, &address), 0);
		ASSERT_EQ(dev.mmaps.size(), 1u);
		Mmap_call const &m = dev.mmaps[0];
		EXPECT_EQ(m.address, nullptr);
		EXPECT_EQ(m.length, c.length) << c.size;
		// On Linux 3 is PROT_READ with PROT_WRITE, and the flags value 1 is MAP_SHARED.
		EXPECT_EQ(m.prot, 3);
		EXPECT_EQ(m.flags, 1);
		EXPECT_EQ(m.fd, test_fd);
		EXPECT_EQ(m.offset, off_t(0xABC000));
		EXPECT_EQ(address, target);
	}
}

TEST_F(Legacy_map, rounds_in_32_bits)
{
	void *address;
	// Rounding up adds the page size less one before the low bits are cut. With 4096 that is
	// 0xFFFFFFFF + 0xFFF, which wraps to 0xFFE in 32 bits and is cut to 0. Computing in 64 bits
	// would ask for 4 GiB instead.
	zilMap(test_fd, 0, 0xFFFFFFFFu, &address);
	ASSERT_EQ(dev.mmaps.size(), 1u);
	EXPECT_EQ(dev.mmaps[0].length, 0u);
}

TEST_F(Legacy_map, stores_the_failure_address_and_reports_errno)
{
	// The handler fails the way mmap does, with errno set and MAP_FAILED returned.
	dev.mmap_handler = [](Mmap_call const &) {
		errno = ENODEV;
		return MAP_FAILED;
	};
	void *address = nullptr;
	EXPECT_EQ(zilMap(test_fd, 0, 4096, &address), -ENODEV);
	// The output is written on this failure too, and MAP_FAILED is not null. Callers must go by
	// the result, not by a null check of the address.
	EXPECT_EQ(address, MAP_FAILED);
}

TEST_F(Legacy_map, unmapping_goes_to_the_backend)
{
	char area[16];
	// The result -1 comes back as it is, not as a negated errno, and the length below is passed on
	// without rounding to pages.
	dev.munmap_handler = [](Munmap_call const &) { return -1; };
	EXPECT_EQ(zilUnmap(area, 0xFFFFFFF0u), -1);
	ASSERT_EQ(dev.munmaps.size(), 1u);
	EXPECT_EQ(dev.munmaps[0].address, area);
	EXPECT_EQ(dev.munmaps[0].length, 0xFFFFFFF0u);
}

using Legacy_dma = Api_test;

zilDMAReq dma_request()
{
	// The granted count 55 is a marker: no answer in these tests gives it, so it shows whether
	// zilDMA wrote the count back.
	zilDMAReq req{};
	req.context = 1;
	req.request_count = 4;
	req.granted_count = 55;
	return req;
}

TEST_F(Legacy_dma, copies_the_granted_count_back_on_success)
{
	// Grants one less than requested, 3 of 4, so the result differs from both the request and the
	// marker.
	dev.on(ZIL_IOCTL_DMA, Fake_device::reply<zil_dma>(
	                              [](zil_dma &d) { d.granted_count = d.request_count - 1; }));
	zilDMAReq req = dma_request();
	EXPECT_EQ(zilDMA(test_fd, &req), 0);
	EXPECT_EQ(req.granted_count, 3);
	EXPECT_NE(dev.last().arg, &req); /* sent from a copy */
}

// One first attempt and 16 repeats. After 16 refusals the 17th attempt succeeds; with 17 or more
// the call gives up and returns -EAGAIN.
TEST(Legacy_dma_attempts, are_up_to_17_while_refused_for_now)
{
	struct Case {
		unsigned refusals;
		int result;
		size_t attempts;
	};
	for (Case c : {Case{16, 0, 17}, Case{17, -EAGAIN, 17}, Case{100, -EAGAIN, 17}}) {
		// A new device for each case, since 100 refusals leave 83 unused that would spoil the next
		// one.
		Fake_device dev;
		dev.fail_times(ZIL_IOCTL_DMA, c.refusals, EAGAIN);
		zilDMAReq req = dma_request();
		EXPECT_EQ(zilDMA(test_fd, &req), c.result) << c.refusals;
		EXPECT_EQ(dev.count(ZIL_IOCTL_DMA), c.attempts) << c.refusals;
		// The unscripted success leaves the record as it was sent, so the 0 shows that zilDMA does
		// not pass the caller's 55 to the device. On failure the caller's count stays.
		EXPECT_EQ(req.granted_count, c.result ? 55 : 0) << c.refusals;
	}
}

TEST_F(Legacy_dma, ends_at_once_on_any_other_failure)
{
	// EINTR is in this list because zilDMA, unlike zilIoctl, does not repeat an interrupted
	// request. Sending DMA through zilIoctl would break this and the limit of 17.
	for (int err : {EINTR, EINVAL}) {
		dev.clear_log();
		dev.once(ZIL_IOCTL_DMA, Fake_device::failure(err));
		zilDMAReq req = dma_request();
		EXPECT_EQ(zilDMA(test_fd, &req), -err);
		EXPECT_EQ(dev.count(ZIL_IOCTL_DMA), 1u);
		EXPECT_EQ(req.granted_count, 55);
	}
}

using Legacy_lock = Api_test;

TEST_F(Legacy_lock, is_taken_after_interruptions_and_refusals)
{
	// Three interruptions, three refusals and the final success make seven requests.
	dev.fail_times(ZIL_IOCTL_LOCK, 3, EINTR);
	dev.fail_times(ZIL_IOCTL_LOCK, 3, EAGAIN);
	EXPECT_EQ(zilGetLock(test_fd, 4, 0x1), 0);
	EXPECT_EQ(dev.count(ZIL_IOCTL_LOCK), 7u);
}

TEST_F(Legacy_lock, reports_a_lasting_failure_instead_of_repeating_it)
{
	// This failure never ends, so a loop that repeated on every error would hang here.
	dev.fail(ZIL_IOCTL_LOCK, EINVAL);
	EXPECT_EQ(zilGetLock(test_fd, 4, 0x1), -EINVAL);
	EXPECT_EQ(dev.count(ZIL_IOCTL_LOCK), 1u);
}

using Reserved_contexts = Api_test;

// Answers RES_CTX with the handles 0x100, 0x101 and so on. At most res.count entries are written,
// but count is reported in full, so a test can claim more contexts than the list holds, or a
// negative number.
Handler reserved(int32_t count)
{
	return [count](Incoming_request &call) {
		auto &res = call.record<zil_ctx_res>();
		if (res.contexts)
			for (int32_t i = 0; i < count && i < res.count; i++)
				res.contexts[i] = {uint32_t(0x100 + i), 7};
		res.count = count;
		return 0;
	};
}

TEST_F(Reserved_contexts, are_listed_by_handle)
{
	dev.on(ZIL_IOCTL_RES_CTX, reserved(3));
	int count = 0;
	// The result holds bare handles; the 7 stored next to each handle in the device's list must
	// not show up in it.
	uint32_t *list = zilGetReservedContextList(test_fd, &count);
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(count, 3);
	EXPECT_EQ(list[0], 0x100u);
	EXPECT_EQ(list[2], 0x102u);
	auto reqs = dev.requests_of(ZIL_IOCTL_RES_CTX);
	ASSERT_EQ(reqs.size(), 2u);
	// As with the buffer pools, the first pass sends only zeros and the second a list with the
	// count just learned.
	EXPECT_EQ(reqs[0].before, std::vector<uint8_t>(16, 0));
	EXPECT_EQ(reqs[1].sent<zil_ctx_res>().count, 3);
	EXPECT_NE(reqs[1].sent<zil_ctx_res>().contexts, nullptr);
	zilFreeReservedContextList(list);
}

TEST_F(Reserved_contexts, are_null_on_any_failure_without_leaks)
{
	// A marker that no answer reports, so the check at the end proves that the count stays
	// unwritten through all the failures.
	int count = -5;
	dev.on(ZIL_IOCTL_RES_CTX, reserved(2));
	unsigned long n = sweep_allocations([] {
		int got = -5;
		uint32_t *list = zilGetReservedContextList(test_fd, &got);
		if (!list) {
			EXPECT_EQ(got, -5);
		}
		// Called for a null list too, so the callback needs no branch of its own for failed runs.
		zilFreeReservedContextList(list);
		return list != nullptr;
	});
	EXPECT_EQ(n, 2u);
	dev.on(ZIL_IOCTL_RES_CTX, reserved(0));
	EXPECT_EQ(zilGetReservedContextList(test_fd, &count), nullptr);
	// A negative count must be refused like an empty one. Taken as an allocation size it would
	// turn into a huge unsigned number.
	dev.on(ZIL_IOCTL_RES_CTX, reserved(-4));
	EXPECT_EQ(zilGetReservedContextList(test_fd, &count), nullptr);
	// Odd requests fail and even ones succeed, so one of the two passes always fails, however many
	// requests came before.
	dev.on(ZIL_IOCTL_RES_CTX,
	       [](Incoming_request &c) { return c.nth % 2 ? -EIO : reserved(2)(c); });
	EXPECT_EQ(zilGetReservedContextList(test_fd, &count), nullptr);
	EXPECT_EQ(count, -5);
}

TEST_F(Reserved_contexts, list_never_grows_beyond_the_first_count)
{
	// The first request reports 2 contexts and later ones claim 50. The list has room for 2, so
	// the count handed out must stay at 2.
	dev.on(ZIL_IOCTL_RES_CTX,
	       [](Incoming_request &c) { return reserved(c.nth == 0 ? 2 : 50)(c); });
	int count = 0;
	uint32_t *list = zilGetReservedContextList(test_fd, &count);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(count, 2);
	zilFreeReservedContextList(list);
}

using Statistics = Api_test;

// The count is given apart from the entries, so a reply can claim more than it fills in. The
// entries themselves must fit into the record's data array.
Handler stats_reply(std::vector<std::pair<uint64_t, uint32_t>> entries, uint64_t count)
{
	return [entries, count](Incoming_request &call) {
		auto &s = call.record<zil_stats>();
		s.count = count;
		// Sets only value and type; every label has to come from the library.
		for (size_t i = 0; i < entries.size(); i++) {
			s.data[i].value = entries[i].first;
			s.data[i].type = entries[i].second;
		}
		return 0;
	};
}

// The labels and scaling expected for one type. mult_names is null where the value is shown
// without a multiplier.
struct Label {
	uint32_t type;
	char const *long_name;
	char const *rate_name;
	char const *rate_format;
	int isvalue;
	char const *mult_names;
	int mult;
	int verbose;
};

TEST_F(Statistics, are_labelled_by_type)
{
	// Byte counts scale by 1024 with the letters KGM, other counters by 1000 with kgm, and types 0
	// and 6 are plain values without scaling. Type 20 gets the same labels as type 8.
	Label const labels[] = {
	        {0, "Lock", "Lock", "%8.8s", 1, nullptr, 0, 0},
	        {1, "Opens", "O", "%5.5s", 0, "kgm", 1000, 1},
	        {2, "Closes", "Lock", "%5.5s", 0, "kgm", 1000, 1},
	        {3, "Ioctls", "Ioc/s", "%5.5s", 0, "kgm", 1000, 0},
	        {4, "Locks", "Lck/s", "%5.5s", 0, "kgm", 1000, 0},
	        {5, "Unlocks", "Unl/s", "%5.5s", 0, "kgm", 1000, 0},
	        {6, "Value", "Value", "%8.8s", 1, nullptr, 0, 0},
	        {7, "Bytes", "B/s", "%5.5s", 0, "KGM", 1024, 0},
	        {8, "Count", "Cnt/s", "%5.5s", 0, "kgm", 1000, 0},
	        {9, "IRQs", "IRQ/s", "%5.5s", 0, "kgm", 1000, 0},
	        {10, "Primary Bytes", "PB/s", "%5.5s", 0, "KGM", 1024, 0},
	        {11, "Secondary Bytes", "SB/s", "%5.5s", 0, "KGM", 1024, 0},
	        {12, "DMA", "DMA/s", "%5.5s", 0, "kgm", 1000, 0},
	        {13, "Special DMA", "dma/s", "%5.5s", 0, "kgm", 1000, 0},
	        {14, "Miss", "Ms/s", "%5.5s", 0, "kgm", 1000, 0},
	        {20, "Count", "Cnt/s", "%5.5s", 0, "kgm", 1000, 0},
	};
	for (Label const &l : labels) {
		// The type under test sits at index 1 behind an entry of type 0, so labels chosen by
		// position instead of type would be wrong in nearly every row.
		dev.on(ZIL_IOCTL_GET_STATS, stats_reply({{0, 0}, {1000 + l.type, l.type}}, 2));
		zilStats stats;
		// Filled with a non-zero pattern so that the checks of entries 2 and 14 prove the
		// clearing.
		std::memset(&stats, 0x5A, sizeof(stats));
		ASSERT_EQ(zilGetStats(test_fd, &stats), 0);
		EXPECT_EQ(stats.count, 2u);
		zilStatsEntry const &e = stats.data[1];
		EXPECT_EQ(e.value, 1000u + l.type);
		EXPECT_STREQ(e.long_format, "%-20.20s") << l.type;
		EXPECT_STREQ(e.long_name, l.long_name) << l.type;
		EXPECT_STREQ(e.rate_name, l.rate_name) << l.type;
		EXPECT_STREQ(e.rate_format, l.rate_format) << l.type;
		EXPECT_EQ(e.isvalue, l.isvalue) << l.type;
		if (l.mult_names)
			EXPECT_STREQ(e.mult_names, l.mult_names) << l.type;
		else
			EXPECT_EQ(e.mult_names, nullptr) << l.type;
		EXPECT_EQ(e.mult, l.mult) << l.type;
		EXPECT_EQ(e.verbose, l.verbose) << l.type;
		/* unused entries are cleared */
		EXPECT_EQ(stats.data[2].long_name, nullptr);
		EXPECT_EQ(stats.data[14].value, 0u);
	}
}

TEST_F(Statistics, with_more_than_15_entries_fail_with_a_cleared_record)
{
	// The claimed 16 is one more than the record holds, and the count alone must cause the
	// refusal, since only one entry is filled in.
	dev.on(ZIL_IOCTL_GET_STATS, stats_reply({{5, 1}}, 16));
	zilStats stats;
	std::memset(&stats, 0x5A, sizeof(stats));
	// This failure is a plain -1, not a negated errno, and unlike a failed request it leaves the
	// record cleared.
	EXPECT_EQ(zilGetStats(test_fd, &stats), -1);
	zilStats zero;
	std::memset(&zero, 0, sizeof(zero));
	EXPECT_EQ(std::memcmp(&stats, &zero, sizeof(stats)), 0);
}

TEST_F(Statistics, leave_the_record_alone_when_the_request_fails)
{
	dev.fail(ZIL_IOCTL_GET_STATS, EINVAL);
	zilStats stats;
	std::memset(&stats, 0x5A, sizeof(stats));
	// The copy keeps the pattern, to show that zilGetStats clears the record only once the request
	// has succeeded.
	zilStats const before = stats;
	EXPECT_EQ(zilGetStats(test_fd, &stats), -EINVAL);
	EXPECT_EQ(std::memcmp(&stats, &before, sizeof(stats)), 0);
}

TEST_F(Statistics, with_15_entries_fill_the_whole_record)
{
	std::vector<std::pair<uint64_t, uint32_t>> entries;
	// Fifteen is the largest count accepted. Entry i has value 10 * i and type i, so the last one
	// holds 140 and the label of type 14.
	for (uint32_t i = 0; i < 15; i++)
		entries.push_back({i * 10, i});
	dev.on(ZIL_IOCTL_GET_STATS, stats_reply(entries, 15));
	zilStats stats;
	ASSERT_EQ(zilGetStats(test_fd, &stats), 0);
	EXPECT_EQ(stats.count, 15u);
	EXPECT_EQ(stats.data[14].value, 140u);
	EXPECT_STREQ(stats.data[14].long_name, "Miss");
}

} // namespace
} // namespace Zil::Test
