/* Records of the backend's GPU: the C API over the real backend and the
 * host's device profile. */
#include <gtest/gtest.h>

#include <cerrno>

#include "backend/call.h"
#include "host/testing/test_log.h"
#include "zil.h"
#include "zil_backend.h"

namespace
{

using Orvane::Host::Test_log::Capture;
using Orvane::Host::Test_log::Line;

// Holds only while the process has no backend yet. The fixture below initialises it for the rest
// of the process, so the test skips itself if anything did so earlier.
TEST(Backend_record, before_initialisation_the_pci_query_fails_with_eio)
{
	if (Zil::call())
		GTEST_SKIP() << "the backend of this process is already initialised";

	zilDevicePtr d = nullptr;
	errno = 0;
	// This failure comes back as -1 with the reason in errno, unlike the negative error codes that
	// the later tests expect as the result itself.
	EXPECT_EQ(zilGetDevice(10043, &d), -1);
	EXPECT_EQ(errno, EIO);
	EXPECT_EQ(d, nullptr);
}

class Initialised_backend : public ::testing::Test
{
protected:
	// Initialises only if no earlier test has. The fatal assertion keeps the test body from
	// running without a backend.
	void SetUp() override
	{
		if (!Zil::call())
			zil_init();
		ASSERT_NE(Zil::call(), nullptr);
	}
};

TEST_F(Initialised_backend, gpu_stack_descriptor_gets_the_chip_id_and_revision)
{
	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevice(10043, &d), 0);
	ASSERT_NE(d, nullptr);

	EXPECT_EQ(d->bustype, ZIL_BUS_PCI);
	EXPECT_EQ(d->available_nodes, 1);
	EXPECT_STREQ(d->nodes[ZIL_NODE_PRIMARY], "orvane");
	EXPECT_EQ(d->businfo.pci->domain, 0);
	EXPECT_EQ(d->businfo.pci->bus, 0);
	EXPECT_EQ(d->businfo.pci->dev, 0);
	EXPECT_EQ(d->businfo.pci->func, 0);
	EXPECT_EQ(d->deviceinfo.pci->vendor_id, 0);
	// Only the chip id and the revision carry values; the remaining PCI numbers stay zero.
	EXPECT_EQ(d->deviceinfo.pci->device_id, 0x9A49);
	EXPECT_EQ(d->deviceinfo.pci->subvendor_id, 0);
	EXPECT_EQ(d->deviceinfo.pci->subdevice_id, 0);
	EXPECT_EQ(d->deviceinfo.pci->revision_id, 1);
	zilFreeDevice(&d);
}

TEST_F(Initialised_backend, other_descriptors_are_no_device_and_logged)
{
	// Collects log lines from here on, so that the exact comparison below sees just those of this
	// query.
	Capture capture;
	zilDevicePtr d = nullptr;

	EXPECT_EQ(zilGetDevice(3, &d), -ENODEV);
	EXPECT_EQ(d, nullptr);
	EXPECT_EQ(capture.take(),
	          (std::vector<Line>{{Orvane::Log::Level::ERROR,
	                              "orvane_zilGetPciDevice fd is not Orvane Iris (10043)"}}));
}

TEST_F(Initialised_backend, without_pci_info_the_backend_is_not_asked)
{
	Capture capture;
	zilDevicePtr d = nullptr;

	// The same descriptor 3 that the PCI query refuses gives a record here, because flags of 0 ask
	// for no PCI information. The empty log confirms that the backend's entry did not run.
	ASSERT_EQ(zilGetDevice2(3, 0, &d), 0);
	EXPECT_EQ(d->bustype, ZIL_BUS_PLATFORM);
	EXPECT_TRUE(capture.take().empty());
	zilFreeDevice(&d);
}

TEST_F(Initialised_backend, entry_refuses_a_record_without_device_information)
{
	// The record's device information pointer is null, so there is nowhere to write the ids. The
	// descriptor is the valid one, which leaves the record as the reason for the refusal.
	zilDevice bare{};
	EXPECT_EQ(orvane_zilGetPciDevice(10043, ZIL_DEVICE_PCI_INFO, &bare), -EINVAL);
	EXPECT_EQ(orvane_zilGetPciDevice(10043, ZIL_DEVICE_PCI_INFO, nullptr), -EINVAL);
}

} // namespace
