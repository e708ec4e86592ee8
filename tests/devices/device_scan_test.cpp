/* Device records from the device directory: the scan, duplicate folding,
 * the bus address from the system variables and the PCI configuration
 * query, and the lookup by device number. */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/pci_conf.h"
#include "devices/devices_fixture.h"
#include "devices/naming_double.h"
#include "host/base/settings.h"
#include "support/stderr_capture.h"

namespace
{

using namespace Zil::Test;

/* The PCI devices the PCI configuration device knows, by bus number. */
struct Pci_identity {
	// The request handler in Device_scan copies these values into the first match of its reply,
	// and the tests expect them back in deviceinfo.pci.
	std::uint16_t vendor, device, subvendor, subdevice;
	std::uint8_t revision;
};

// Each test builds its own /dev/kiv and bus id variables, then calls the library. A node becomes a
// device record in three steps: its number gets a "zil/" name from the naming double, the id in
// that name picks the bus id variable, and the bus found there is looked up in the pci map when
// device information is wanted.
class Device_scan : public Devices
{
protected:
	// Starts with an empty table, so a node has no name until zil_node or naming.set gives its
	// device number one.
	Naming_double naming{{}};
	std::map<unsigned, Pci_identity> pci;

	void SetUp() override
	{
		// An empty list still makes the directory, which the scan has to open.
		nodes({});
		root.make_file("/dev/pci");
		pci[0] = {0x8086, 0x9A49, 0x1028, 0x0A2B, 1};
		pci[3] = {0x1002, 0x73BF, 0x1EAE, 0x6701, 0xC1};
		// The handler reads the map at the time of the request, so a test may add or erase entries
		// after SetUp.
		dev.on(ZIL_PCI_CONF_REQUEST, [this](Incoming_request &call) {
			auto &io = call.record<zil_pci_conf_io>();
			// Only the bus is compared. An address such as 0001:00:02.3 therefore gets the
			// identity stored for bus 0.
			auto it = pci.find(io.patterns[0].bus);
			// An absent device is told by zero matches in a request that itself succeeds, not by
			// an error.
			io.num_matches = 0;
			if (it == pci.end())
				return 0;
			io.matches[0].vendor = it->second.vendor;
			io.matches[0].device = it->second.device;
			io.matches[0].subvendor = it->second.subvendor;
			io.matches[0].subdevice = it->second.subdevice;
			io.matches[0].revision = it->second.revision;
			io.num_matches = 1;
			return 0;
		});
	}

	// The variables are set outside the fixture object, so they would carry over into the next
	// test if they were not emptied here.
	void TearDown() override { Orvane::Host::Settings::set_sysctl(""); }

	/* A node named "zil/<id>" by the naming double. */
	void zil_node(std::string const &name, unsigned minor, unsigned id)
	{
		// The minor and the id are independent: the minor only gives the device number, while the
		// id ends up in the name and selects the variable.
		root.make_node("/dev/kiv/" + name, minor_dev(minor));
		naming.set(minor_dev(minor), "zil/" + std::to_string(id));
	}

	/* The standard layout: card0 and renderD128 of one GPU at bus 0, card1
	 * of a second GPU at bus 3. */
	void two_gpus()
	{
		// Both nodes lead to hw.kiv.0.busid, because a render id counts from 128: 128 - 128 = 0.
		// Sharing that address is what makes them one device.
		zil_node("card0", 0, 0);
		zil_node("renderD128", 128, 128);
		zil_node("card1", 1, 1);
		Orvane::Host::Settings::set_sysctl("hw.kiv.0.busid=pci:0000:00:02.0;"
		                                   "hw.kiv.1.busid=pci:0000:03:00.0");
	}

	// Skips the null slots behind the last device and gives null when no record has the bus. It
	// reads businfo.pci, so the list may hold PCI records only.
	static zilDevicePtr on_bus(std::vector<zilDevicePtr> const &list, unsigned bus)
	{
		for (zilDevicePtr d : list)
			if (d && d->businfo.pci->bus == bus)
				return d;
		return nullptr;
	}
};

TEST_F(Device_scan, finds_each_device_once_with_all_its_nodes)
{
	two_gpus();

	// Larger than the number of devices, so that the slot after the last record can be seen to
	// stay null.
	std::vector<zilDevicePtr> list(8, nullptr);
	ASSERT_EQ(zilGetDevices(list.data(), 8), 2);
	EXPECT_EQ(list[2], nullptr);

	// The records are looked up by bus because the order in which the scan hands them out is not
	// part of the test.
	zilDevicePtr a = on_bus(list, 0);
	zilDevicePtr b = on_bus(list, 3);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);

	EXPECT_EQ(a->bustype, ZIL_BUS_PCI);
	// One bit per node type: card0 and renderD128 have been folded into a single record that
	// carries both.
	EXPECT_EQ(a->available_nodes, (1 << ZIL_NODE_PRIMARY) | (1 << ZIL_NODE_RENDER));
	EXPECT_STREQ(a->nodes[ZIL_NODE_PRIMARY], "/dev/kiv/card0");
	EXPECT_STREQ(a->nodes[ZIL_NODE_RENDER], "/dev/kiv/renderD128");
	EXPECT_EQ(a->businfo.pci->domain, 0);
	EXPECT_EQ(a->businfo.pci->dev, 2);
	EXPECT_EQ(a->businfo.pci->func, 0);
	ASSERT_NE(a->deviceinfo.pci, nullptr);
	EXPECT_EQ(a->deviceinfo.pci->vendor_id, 0x8086);
	EXPECT_EQ(a->deviceinfo.pci->device_id, 0x9A49);
	EXPECT_EQ(a->deviceinfo.pci->subvendor_id, 0x1028);
	EXPECT_EQ(a->deviceinfo.pci->subdevice_id, 0x0A2B);
	EXPECT_EQ(a->deviceinfo.pci->revision_id, 1);

	EXPECT_EQ(b->available_nodes, 1 << ZIL_NODE_PRIMARY);
	EXPECT_STREQ(b->nodes[ZIL_NODE_PRIMARY], "/dev/kiv/card1");
	EXPECT_EQ(b->deviceinfo.pci->vendor_id, 0x1002);
	EXPECT_EQ(b->deviceinfo.pci->revision_id, 0xC1);

	// The length is that of the array, not the number of devices found, so the null slots are
	// passed along too.
	zilFreeDevices(list.data(), 8);
}

TEST_F(Device_scan, folding_keeps_whole_node_names)
{
	/* 23 characters, the most a slot holds, whichever record is kept. */
	zil_node("card0-long-name", 1, 0);
	// With "/dev/kiv/" in front (9 characters) this name of 14 gives exactly 23 and must survive
	// whole. The card name above has 15, which makes 24, so its last letter is lost.
	zil_node("renderD128-gpu", 129, 128);
	/* Unnamed nodes that make zil/0 a primary and zil/128 a render id. */
	root.make_node("/dev/kiv/card0", minor_dev(200));
	root.make_node("/dev/kiv/renderD128", minor_dev(201));
	Orvane::Host::Settings::set_sysctl("hw.kiv.0.busid=pci:0000:00:02.0");

	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevices(&d, 1), 1);
	EXPECT_EQ(d->available_nodes, (1 << ZIL_NODE_PRIMARY) | (1 << ZIL_NODE_RENDER));
	EXPECT_STREQ(d->nodes[ZIL_NODE_PRIMARY], "/dev/kiv/card0-long-nam");
	EXPECT_STREQ(d->nodes[ZIL_NODE_RENDER], "/dev/kiv/renderD128-gpu");
	zilFreeDevice(&d);
}

// The path has 9 + 22 = 31 characters, of which the first 23 are kept. That leaves 14 of the node
// name, "card0-with-a-l", followed by the terminating null.
TEST_F(Device_scan, node_names_are_cut_to_their_slot)
{
	zil_node("card0-with-a-long-name", 0, 0);
	root.make_node("/dev/kiv/card0", minor_dev(200)); /* unnamed; makes zil/0 primary */
	Orvane::Host::Settings::set_sysctl("hw.kiv.0.busid=pci:0000:00:02.0");

	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevices(&d, 1), 1);
	EXPECT_STREQ(d->nodes[ZIL_NODE_PRIMARY], "/dev/kiv/card0-with-a-l");
	zilFreeDevice(&d);
}

TEST_F(Device_scan, pci_query_asks_for_the_bus_address_on_the_pci_device)
{
	zil_node("card0", 0, 0);
	Orvane::Host::Settings::set_sysctl("hw.kiv.0.busid=pci:0001:00:02.3");

	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevices(&d, 1), 1);
	zilFreeDevice(&d);

	auto asked = dev.requests_of(ZIL_PCI_CONF_REQUEST);
	// One record with device information costs exactly one query.
	ASSERT_EQ(asked.size(), 1u);
	EXPECT_EQ(asked[0].code, 0xC0307005u);
	auto io = asked[0].sent<zil_pci_conf_io>();
	EXPECT_EQ(io.pattern_buf_len, 56u);
	EXPECT_EQ(io.num_patterns, 1u);
	EXPECT_EQ(io.match_buf_len, 48u);
	// The record is looked at as it was sent: the handler sets the count to 1 afterwards, and that
	// must not show here.
	EXPECT_EQ(io.num_matches, 0u);
	EXPECT_EQ(io.offset, 0u);
	EXPECT_EQ(io.generation, 0u);
	// Only the pointer is checked, since the call that owned the buffer has returned. The next
	// test checks the contents while the request is running.
	ASSERT_NE(io.patterns, nullptr);
	EXPECT_NE(io.matches, nullptr);
}

TEST_F(Device_scan, pattern_selects_domain_bus_device_and_function)
{
	zil_node("card0", 0, 0);
	Orvane::Host::Settings::set_sysctl("hw.kiv.0.busid=pci:0001:00:02.3");
	zil_pci_match seen{};
	// Takes the place of the handler from SetUp and copies the pattern during the request, while
	// its buffer is still valid.
	dev.on(ZIL_PCI_CONF_REQUEST, [&](Incoming_request &call) {
		auto &io = call.record<zil_pci_conf_io>();
		seen = io.patterns[0];
		// One match is enough to keep the device, even with the match record left as it came.
		io.num_matches = 1;
		return 0;
	});

	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevices(&d, 1), 1);
	zilFreeDevice(&d);

	zil_pci_match expected{};
	expected.domain = 1;
	expected.bus = 0;
	expected.dev = 2;
	expected.func = 3;
	expected.flags = 0xF;
	// Compares all bytes, so anything the library does not set on purpose must be zero in the
	// pattern, as it is in the value-initialised expected one.
	EXPECT_EQ(std::memcmp(&seen, &expected, sizeof(seen)), 0);
}

TEST_F(Device_scan, without_array_counts_the_devices_and_asks_no_pci_query)
{
	two_gpus();
	// Even when device information is asked for, there is no record to put it in without an array,
	// so nothing is queried.
	EXPECT_EQ(zilGetDevices2(ZIL_DEVICE_PCI_INFO, nullptr, 0), 2);
	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), 2);
	EXPECT_EQ(dev.count(ZIL_PCI_CONF_REQUEST), 0u);
}

TEST_F(Device_scan, hands_out_at_most_max_devices)
{
	two_gpus();
	zilDevicePtr list[2] = {};
	// The limit is the argument, not the size of the array: two devices exist and the array has
	// room for both, yet the second slot must stay null.
	EXPECT_EQ(zilGetDevices(list, 1), 1);
	EXPECT_NE(list[0], nullptr);
	EXPECT_EQ(list[1], nullptr);
	zilFreeDevice(&list[0]);
}

TEST_F(Device_scan, unknown_flags_are_refused)
{
	two_gpus();
	zilDevicePtr d = nullptr;
	EXPECT_EQ(zilGetDevices2(2, nullptr, 0), -EINVAL);
	// A known flag does not make up for an unknown one beside it.
	EXPECT_EQ(zilGetDevices2(ZIL_DEVICE_PCI_INFO | 4, &d, 1), -EINVAL);
	EXPECT_EQ(zilGetDeviceFromDevId(minor_dev(0), 2, &d), -EINVAL);
	EXPECT_EQ(d, nullptr);
}

TEST_F(Device_scan, missing_directory_gives_the_open_error)
{
	// The directory can be removed because SetUp left it empty.
	orvane_libc_rmdir("/dev/kiv");
	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), -ENOENT);
}

using Device_scan_library_naming = Devices;

// Runs on the plain fixture without the naming double, so the library's own naming answers. Nodes
// and a valid bus address exist, but without a name for the device number no record comes about.
TEST_F(Device_scan_library_naming, finds_no_device)
{
	nodes({0, 128});
	Orvane::Host::Settings::set_sysctl("hw.kiv.0.busid=pci:0000:00:02.0");
	zilDevicePtr list[2] = {};

	EXPECT_EQ(zilGetDevices(list, 2), 0);
	EXPECT_EQ(list[0], nullptr);
	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), 0);
	zilDevicePtr d = nullptr;
	EXPECT_EQ(zilGetDeviceFromDevId(minor_dev(0), 0, &d), -EINVAL);
	// The plain fixture has no TearDown that empties the variables, so the test does it itself.
	Orvane::Host::Settings::set_sysctl("");
}

TEST_F(Device_scan, entries_that_are_no_device_nodes_are_skipped)
{
	// These two devices are the whole expected count. The five entries added below must neither
	// raise it nor end the scan.
	two_gpus();
	root.make_file("/dev/kiv/card5");                     /* no character device */
	root.make_node("/dev/kiv/controlD64", minor_dev(64)); /* no card or render name */
	naming.set(minor_dev(64), "zil/64");
	root.make_node("/dev/kiv/card9", minor_dev(9)); /* unnamed device */
	zil_node("card2", 2, 2);                        /* no bus address */
	root.make_node("/dev/kiv/card3", minor_dev(3)); /* named, not zil/ */
	naming.set(minor_dev(3), "kiv/card3");

	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), 2);
}

// The text of the system variables, and whether the one node card0 then counts as a device.
struct Busid_case {
	char const *sysctl;
	bool found;
};

class Bus_address : public Device_scan, public ::testing::WithParamInterface<Busid_case>
{
};

TEST_P(Bus_address, is_read_from_the_bus_id_variable)
{
	zil_node("card0", 0, 0);
	Orvane::Host::Settings::set_sysctl(GetParam().sysctl);
	// Counting without an array keeps the PCI query out of it, so the result depends on the
	// variable alone.
	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), GetParam().found ? 1 : 0);
}

// Only the full form with domain, bus, device and function is accepted. The second case lacks the
// function, and the fifth sets the variable of id 1 while the node has id 0.
INSTANTIATE_TEST_SUITE_P(Cases, Bus_address,
                         ::testing::Values(Busid_case{"hw.kiv.0.busid=pci:0000:00:02.0", true},
                                           Busid_case{"hw.kiv.0.busid=pci:0000:00:02", false},
                                           Busid_case{"hw.kiv.0.busid=PCI:0:2:0", false},
                                           Busid_case{"hw.kiv.0.busid=7", false},
                                           Busid_case{"hw.kiv.1.busid=pci:0000:00:02.0", false},
                                           Busid_case{"", false}));

// The function "12" must be read as twelve. Read as hexadecimal like the other fields, it would be
// 18.
TEST_F(Device_scan, bus_address_fields_are_hexadecimal_but_the_function)
{
	zil_node("card0", 0, 0);
	Orvane::Host::Settings::set_sysctl("hw.kiv.0.busid=pci:00a1:1f:0c.12");
	zil_pci_match seen{};
	// The pci map has no entry for bus 0x1F, so the handler from SetUp would report no match and
	// the device would be skipped.
	dev.on(ZIL_PCI_CONF_REQUEST, [&](Incoming_request &call) {
		auto &io = call.record<zil_pci_conf_io>();
		seen = io.patterns[0];
		io.num_matches = 1;
		return 0;
	});

	zilDevicePtr d = nullptr;
	ASSERT_EQ(zilGetDevices(&d, 1), 1);
	EXPECT_EQ(d->businfo.pci->domain, 0xA1);
	EXPECT_EQ(d->businfo.pci->bus, 0x1F);
	EXPECT_EQ(d->businfo.pci->dev, 0x0C);
	EXPECT_EQ(d->businfo.pci->func, 12);
	zilFreeDevice(&d);

	EXPECT_EQ(seen.domain, 0xA1u);
	EXPECT_EQ(seen.bus, 0x1F);
	EXPECT_EQ(seen.dev, 0x0C);
	EXPECT_EQ(seen.func, 12);
}

// The id 130 belongs to primary id 130 - 128 = 2, hence the variable hw.kiv.2.busid. The record
// still carries only the render node, as there is no card2.
TEST_F(Device_scan, render_nodes_read_the_variable_of_their_primary_id)
{
	zil_node("renderD130", 130, 130);
	Orvane::Host::Settings::set_sysctl("hw.kiv.2.busid=pci:0000:07:00.0");

	zilDevicePtr d = nullptr;
	pci[7] = {0x8086, 0x56A0, 0, 0, 8};
	ASSERT_EQ(zilGetDevices(&d, 1), 1);
	EXPECT_EQ(d->available_nodes, 1 << ZIL_NODE_RENDER);
	EXPECT_STREQ(d->nodes[ZIL_NODE_RENDER], "/dev/kiv/renderD130");
	EXPECT_EQ(d->businfo.pci->bus, 7);
	EXPECT_EQ(d->deviceinfo.pci->device_id, 0x56A0);
	zilFreeDevice(&d);
}

TEST_F(Device_scan, ids_without_room_in_the_variable_name_have_no_bus_address)
{
	/* "hw.kiv.100.busid" does not fit in 16 bytes: it must not be cut to
	 * the name of another variable. */
	zil_node("card100", 100, 100);
	// The full name has 16 characters and would need 17 bytes with its null. Cut to 15 it would
	// read "hw.kiv.100.busi", which is set here to a valid address, so a cut name would show up as
	// one device found.
	Orvane::Host::Settings::set_sysctl("hw.kiv.100.busi=pci:0000:00:02.0;"
	                                   "hw.kiv.100.busid=pci:0000:00:02.0");
	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), 0);
}

// Goes through three ways for the query to fail: no match, an error status in the reply, and a
// failing request. Each one drops only the device concerned and never turns into an error of the
// scan.
TEST_F(Device_scan, pci_query_failures_skip_the_device)
{
	two_gpus();
	pci.erase(3); /* nothing at bus 3 */

	zilDevicePtr list[4] = {};
	ASSERT_EQ(zilGetDevices(list, 4), 1);
	EXPECT_EQ(list[0]->businfo.pci->bus, 0);
	zilFreeDevices(list, 4);

	dev.on(ZIL_PCI_CONF_REQUEST, [](Incoming_request &call) {
		call.record<zil_pci_conf_io>().status = ZIL_PCI_CONF_ERROR;
		// A match is reported on purpose, so that the status alone has to cause the refusal.
		call.record<zil_pci_conf_io>().num_matches = 1;
		return 0;
	});
	EXPECT_EQ(zilGetDevices(list, 4), 0);

	dev.fail(ZIL_PCI_CONF_REQUEST, ENOTTY);
	EXPECT_EQ(zilGetDevices(list, 4), 0);
	// Without an array no query is made, so the same devices are still counted. This count can
	// thus be higher than the number of records handed out.
	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), 2);
}

TEST_F(Device_scan, missing_pci_device_skips_records_with_device_information)
{
	two_gpus();
	// Now the query has no device to be sent to. Records that need it are skipped, while plain
	// counting goes on as before.
	orvane_libc_unlink("/dev/pci");

	zilDevicePtr list[4] = {};
	EXPECT_EQ(zilGetDevices(list, 4), 0);
	EXPECT_EQ(zilGetDevices2(0, nullptr, 0), 2);
}

TEST_F(Device_scan, more_than256_nodes_are_cut_with_a_message)
{
	/* 257 nodes of ten devices: the scan stops at the 257th record,
	 * before duplicates are folded. */
	std::string vars;
	// The bus numbers 10 to 19 are read as hexadecimal, 0x10 to 0x19, and so stay distinct: ten
	// addresses for ten devices.
	for (unsigned id = 0; id < 10; id++)
		vars += "hw.kiv." + std::to_string(id) +
		        ".busid=pci:0000:" + std::to_string(10 + id) + ":00.0;";
	Orvane::Host::Settings::set_sysctl(vars);
	// These nodes get no name and are no records themselves. They exist so that zil/0 to zil/9 are
	// taken as primary ids.
	for (unsigned n = 0; n < 10; n++)
		root.make_node("/dev/kiv/card" + std::to_string(n), minor_dev(n));
	for (unsigned n = 0; n < 257; n++) {
		std::string name = "card" + std::to_string(1000 + n);
		// Keeps the device numbers apart from those of card0 to card9, which must remain unnamed.
		unsigned minor = 0x10000 + n;
		root.make_node("/dev/kiv/" + name, minor_dev(minor));
		// Each id gets at least 25 of the 257 nodes, so all ten devices remain whichever node is
		// dropped.
		naming.set(minor_dev(minor), "zil/" + std::to_string(n % 10));
	}

	Stderr_capture capture;
	int count = zilGetDevices2(0, nullptr, 0);
	std::string text = capture.text();

	EXPECT_EQ(count, 10);
	EXPECT_EQ(text, "More than 256 zil nodes detected. Please report a bug - that should not "
	                "happen.\nSkipping extra nodes\n");
}

TEST_F(Device_scan, finds_the_device_of_a_device_number)
{
	two_gpus();

	zilDevicePtr d = nullptr;
	// The number of the render node leads to the whole device, card0 included. The flags are 0,
	// yet the device information is filled in.
	ASSERT_EQ(zilGetDeviceFromDevId(minor_dev(128), 0, &d), 0);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->businfo.pci->bus, 0);
	EXPECT_EQ(d->available_nodes, (1 << ZIL_NODE_PRIMARY) | (1 << ZIL_NODE_RENDER));
	ASSERT_NE(d->deviceinfo.pci, nullptr);
	EXPECT_EQ(d->deviceinfo.pci->device_id, 0x9A49);
	zilFreeDevice(&d);

	ASSERT_EQ(zilGetDeviceFromDevId(minor_dev(1), ZIL_DEVICE_PCI_INFO, &d), 0);
	EXPECT_EQ(d->businfo.pci->bus, 3);
	zilFreeDevice(&d);
}

TEST_F(Device_scan, device_number_without_device_is_no_device)
{
	two_gpus();
	// This number has a name but no node in the directory, which gives -ENODEV. Number 41 below
	// has no name at all and gives -EINVAL.
	naming.set(minor_dev(40), "zil/40");

	// Starts as a non-null pointer, so that the null seen afterwards proves that the failing call
	// cleared it.
	zilDevicePtr d = reinterpret_cast<zilDevicePtr>(&d);
	EXPECT_EQ(zilGetDeviceFromDevId(minor_dev(40), 0, &d), -ENODEV);
	EXPECT_EQ(d, nullptr);

	EXPECT_EQ(zilGetDeviceFromDevId(minor_dev(41), 0, &d), -EINVAL); /* not named */
	EXPECT_EQ(zilGetDeviceFromDevId(minor_dev(0), 0, nullptr), -EINVAL);
}

} // namespace
