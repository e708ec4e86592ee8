/*
 * Scripts the fake device as the devices behind nodes: each request is
 * answered as the device whose minor the request's descriptor has (the
 * minor of its status's device number). Devices answer VERSION with their
 * name, GET_UNIQUE with their bus id and SET_VERSION as they accept it; a
 * descriptor of no listed device fails them with ENODEV.
 */
#ifndef ZIL_TEST_DEVICES_NODE_SCRIPT_H
#define ZIL_TEST_DEVICES_NODE_SCRIPT_H

#include <map>
#include <string>

#include "support/fake_device.h"

namespace Zil::Test
{

struct Scripted_device {
	std::string name = "i915";
	std::string busid = "";
	bool accepts_1_4 = true; /* SET_VERSION 1.4; 1.1 is always accepted */
};

/* Scripts dev; minors maps a minor to its device. */
void script_nodes(Fake_device &dev, std::map<unsigned, Scripted_device> minors);

/* The minor of fd's device number, or -1 when fstat fails. */
int minor_of(int fd);

} // namespace Zil::Test

#endif
