/* Device records for a descriptor, their block layout, comparison and
 * release. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support/fake_device.h"
#include "zil.h"

namespace
{

using Zil::Test::Fake_device;
using Zil::Test::Pci_call;

char *block(zilDevicePtr d)
{
	return reinterpret_cast<char *>(d);
}

// Distance in bytes from the start of the record, which shows where in the one block a pointer
// leads.
std::ptrdiff_t offset_in(zilDevicePtr d, void const *p)
{
	return static_cast<char const *>(p) - block(d);
}

TEST(Device_record, without_pci_info_describes_the_platform_gpu)
{
	zilDevicePtr d = nullptr;
	// Descriptor 7 is not opened here: without the PCI flag the record is made with no query about
	// the descriptor.
	ASSERT_EQ(zilGetDevice2(7, 0, &d), 0);
	ASSERT_NE(d, nullptr);

	EXPECT_EQ(d->bustype, ZIL_BUS_PLATFORM);
	// The field is a bit mask with one bit for each node type, so only the primary node is
	// present; the other names are empty strings, not null pointers.
	EXPECT_EQ(d->available_nodes, 1 << ZIL_NODE_PRIMARY);
	EXPECT_STREQ(d->nodes[ZIL_NODE_PRIMARY], "orvane");
	EXPECT_STREQ(d->nodes[ZIL_NODE_CONTROL], "");
	EXPECT_STREQ(d->nodes[ZIL_NODE_RENDER], "");
	EXPECT_EQ(d->deviceinfo.raw, nullptr);
	ASSERT_NE(d->businfo.platform, nullptr);
	zilPlatformBusInfo zero{};
	EXPECT_EQ(std::memcmp(d->businfo.platform, &zero, sizeof(zero)), 0);
	zilFreeDevice(&d);
}

TEST(Device_record, block_holds_node_pointers_slots_and_bus_information)
{
	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevice2(7, 0, &d), 0);

	// The layout with 8-byte pointers: three node pointers from 32 take 24 bytes and end at 56,
	// three name slots of 24 bytes follow at 56, 80 and 104, and the bus information begins at
	// 128.
	EXPECT_EQ(offset_in(d, d->nodes), 32);
	EXPECT_EQ(offset_in(d, d->nodes[0]), 56);
	EXPECT_EQ(offset_in(d, d->nodes[1]), 80);
	EXPECT_EQ(offset_in(d, d->nodes[2]), 104);
	EXPECT_EQ(offset_in(d, d->businfo.raw), 128);
	zilFreeDevice(&d);
}

TEST(Device_record, pci_record_places_device_information_after_bus_information)
{
	Fake_device dev;
	zilDevicePtr seen = nullptr;
	// The handler writes through the device information pointer, so the block must be laid out
	// completely before the backend is asked.
	dev.pci_handler = [&](Pci_call const &call) {
		seen = call.device;
		call.device->deviceinfo.pci->device_id = 0x1234;
		call.device->deviceinfo.pci->revision_id = 7;
		return 0;
	};

	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevice(10043, &d), 0);
	ASSERT_NE(d, nullptr);
	// The backend filled in the very record that the caller receives, not a copy.
	EXPECT_EQ(seen, d);
	ASSERT_EQ(dev.pci_calls.size(), 1u);
	EXPECT_EQ(dev.pci_calls[0].fd, 10043);
	EXPECT_EQ(dev.pci_calls[0].flags, ZIL_DEVICE_PCI_INFO);

	EXPECT_EQ(d->bustype, ZIL_BUS_PCI);
	EXPECT_EQ(d->available_nodes, 1);
	EXPECT_STREQ(d->nodes[0], "orvane");
	EXPECT_EQ(offset_in(d, d->businfo.pci), 128);
	// PCI bus information takes 6 bytes, so the device information follows directly at 128 + 6 =
	// 134.
	EXPECT_EQ(offset_in(d, d->deviceinfo.pci), 134);
	zilPciBusInfo zero{};
	EXPECT_EQ(std::memcmp(d->businfo.pci, &zero, sizeof(zero)), 0);
	EXPECT_EQ(d->deviceinfo.pci->vendor_id, 0);
	EXPECT_EQ(d->deviceinfo.pci->device_id, 0x1234);
	EXPECT_EQ(d->deviceinfo.pci->revision_id, 7);
	zilFreeDevice(&d);
}

TEST(Device_record, pci_query_failure_is_returned_and_leaves_no_record)
{
	Fake_device dev;
	dev.pci_handler = [](Pci_call const &) { return -ENODEV; };

	zilDevicePtr d = nullptr;
	// The backend's error code is passed on as it is, and the caller's pointer stays null.
	EXPECT_EQ(zilGetDevice(3, &d), -ENODEV);
	EXPECT_EQ(d, nullptr);
}

TEST(Device_record, descriptor_minus_one_is_refused_whatever_the_flags)
{
	Fake_device dev;
	// The flags are none, the PCI one and a value with further bits set. Each gives the same
	// refusal, and the empty call list shows that it comes before the backend is asked.
	for (uint32_t flags : {0u, ZIL_DEVICE_PCI_INFO, 0xFFu}) {
		zilDevicePtr d = nullptr;
		EXPECT_EQ(zilGetDevice2(-1, flags, &d), -EINVAL) << flags;
		EXPECT_EQ(d, nullptr);
	}
	EXPECT_TRUE(dev.pci_calls.empty());
}

TEST(Device_record, free_device_clears_the_pointer_and_accepts_null)
{
	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevice2(7, 0, &d), 0);
	zilFreeDevice(&d);
	EXPECT_EQ(d, nullptr);
	// The pointer was cleared by the first call, so a second release finds null and does nothing.
	// A null address for the pointer is accepted too.
	zilFreeDevice(&d);
	zilFreeDevice(nullptr);
}

TEST(Device_record, free_device_releases_the_platform_compatible_texts)
{
	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevice2(7, 0, &d), 0);

	/* A record of bus type 2 with device information: its texts belong to
	 * the record (the leak check of the sanitizer build sees them). */
	zilPlatformDeviceInfo info{};
	// Three zeroed elements for two texts leave a null at the end of the list. The array and the
	// texts come from the heap because the release frees them, while info lies on the stack and
	// must not be freed.
	info.compatible = static_cast<char **>(calloc(3, sizeof(char *)));
	info.compatible[0] = strdup("vendor,gpu");
	info.compatible[1] = strdup("vendor,gpu-v2");
	d->deviceinfo.platform = &info;
	zilFreeDevice(&d);
	EXPECT_EQ(d, nullptr);
}

TEST(Device_record, free_devices_frees_every_element_and_ignores_bad_arguments)
{
	// The middle element stays null, so the release has to pass over it and still reach the last
	// one.
	zilDevicePtr list[3] = {};
	ASSERT_EQ(zilGetDevice2(7, 0, &list[0]), 0);
	ASSERT_EQ(zilGetDevice2(7, 0, &list[2]), 0);

	// A count of 0 frees nothing, even with a valid list, and a null list is ignored whatever the
	// count.
	zilFreeDevices(list, 0);
	EXPECT_NE(list[0], nullptr);
	zilFreeDevices(nullptr, 3);
	zilFreeDevices(list, 3);
	EXPECT_EQ(list[0], nullptr);
	EXPECT_EQ(list[2], nullptr);
}

/* Records of a bus type with bus information given by the test. */
struct Equal_case {
	int bustype_a, bustype_b;
	std::size_t differ_at; /* byte of b's bus information changed; ~0: none */
	// Result of zilDevicesEqual: 1 for equal, 0 for different.
	int expected;
};

class Devices_equal : public ::testing::TestWithParam<Equal_case>
{
};

TEST_P(Devices_equal, compares_the_bus_information_of_the_bus_type)
{
	Equal_case c = GetParam();
	// Large enough for the highest byte that a case changes, 511, and aligned because the buffers
	// stand in for bus information structures.
	alignas(8) unsigned char bus_a[512] = {1, 2, 3, 4, 5, 6};
	alignas(8) unsigned char bus_b[512] = {1, 2, 3, 4, 5, 6};
	// Inverting all bits changes the byte whatever its value, also in the zero bytes past the
	// first six.
	if (c.differ_at != ~std::size_t(0))
		bus_b[c.differ_at] ^= 0xFF;

	zilDevice a{}, b{};
	a.bustype = c.bustype_a;
	b.bustype = c.bustype_b;
	a.businfo.raw = bus_a;
	b.businfo.raw = bus_b;
	EXPECT_EQ(zilDevicesEqual(&a, &b), c.expected);
}

constexpr std::size_t SAME = ~std::size_t(0);

// The cases fix how many bytes count for each bus type. PCI compares 6, so a change at 5 matters
// and one at 6 does not; USB compares 2, so the limit lies between 1 and 2. Different types are
// unequal even with equal bytes, and so are two records of type 4.
INSTANTIATE_TEST_SUITE_P(Cases, Devices_equal,
                         ::testing::Values(Equal_case{ZIL_BUS_PCI, ZIL_BUS_PCI, SAME, 1},
                                           Equal_case{ZIL_BUS_PCI, ZIL_BUS_PCI, 4, 0},
                                           Equal_case{ZIL_BUS_PCI, ZIL_BUS_PCI, 5,
                                                      0}, /* padding counts */
                                           Equal_case{ZIL_BUS_PCI, ZIL_BUS_PCI, 6, 1},
                                           Equal_case{ZIL_BUS_USB, ZIL_BUS_USB, 1, 0},
                                           Equal_case{ZIL_BUS_USB, ZIL_BUS_USB, 2, 1},
                                           Equal_case{ZIL_BUS_PLATFORM, ZIL_BUS_PLATFORM, SAME, 1},
                                           Equal_case{ZIL_BUS_PLATFORM, ZIL_BUS_PLATFORM, 511, 0},
                                           Equal_case{ZIL_BUS_HOST1X, ZIL_BUS_HOST1X, 300, 0},
                                           Equal_case{ZIL_BUS_HOST1X, ZIL_BUS_HOST1X, SAME, 1},
                                           Equal_case{ZIL_BUS_PCI, ZIL_BUS_PLATFORM, SAME, 0},
                                           Equal_case{4, 4, SAME, 0}));

TEST(Devices_equal_null, null_records_are_never_equal)
{
	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevice2(7, 0, &d), 0);
	EXPECT_EQ(zilDevicesEqual(d, nullptr), 0);
	EXPECT_EQ(zilDevicesEqual(nullptr, d), 0);
	// A record equals itself, so the zeros above come from the null argument and not from the
	// record.
	EXPECT_EQ(zilDevicesEqual(d, d), 1);
	zilFreeDevice(&d);
}

} // namespace
