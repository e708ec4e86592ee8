/* The layouts of zil_devices.h: every record's size and field offsets. */
#ifndef ZIL_TEST_ZIL_DEVICES_LAYOUT_H
#define ZIL_TEST_ZIL_DEVICES_LAYOUT_H

#include "core/layout_check.h"
#include "zil_devices.h"

/* The checks pin the device records in bytes for 8-byte pointers; some records are checked by size
   alone, so a reordering inside those would pass. */
ZIL_CHECK_SIZE(zilDeviceEntry, 24);
ZIL_CHECK_OFFSET(zilDeviceEntry, fd, 0);
ZIL_CHECK_OFFSET(zilDeviceEntry, callback, 8);
ZIL_CHECK_OFFSET(zilDeviceEntry, tag_table, 16);
ZIL_CHECK_SIZE(zilPciBusInfo, 6);
/* The single bytes bus, dev and func end at 5, and the size of 6 includes one byte of padding that
   keeps the record a multiple of two. */
ZIL_CHECK_OFFSET(zilPciBusInfo, bus, 2);
ZIL_CHECK_OFFSET(zilPciBusInfo, dev, 3);
ZIL_CHECK_OFFSET(zilPciBusInfo, func, 4);
ZIL_CHECK_SIZE(zilPciDeviceInfo, 10);
ZIL_CHECK_OFFSET(zilPciDeviceInfo, device_id, 2);
ZIL_CHECK_OFFSET(zilPciDeviceInfo, subvendor_id, 4);
ZIL_CHECK_OFFSET(zilPciDeviceInfo, subdevice_id, 6);
ZIL_CHECK_OFFSET(zilPciDeviceInfo, revision_id, 8);
ZIL_CHECK_SIZE(zilPlatformBusInfo, 512);
ZIL_CHECK_SIZE(zilPlatformDeviceInfo, 8);
ZIL_CHECK_SIZE(zilDevice, 32);
ZIL_CHECK_OFFSET(zilDevice, nodes, 0);
ZIL_CHECK_OFFSET(zilDevice, available_nodes, 8);
ZIL_CHECK_OFFSET(zilDevice, bustype, 12);
ZIL_CHECK_OFFSET(zilDevice, businfo, 16);
ZIL_CHECK_OFFSET(zilDevice, deviceinfo, 24);

#endif
