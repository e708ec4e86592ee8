/*
 * PCI identity of a device node: its bus address from the system variable
 * "hw.kiv.<id>.busid" and its device information from the PCI
 * configuration device.
 */
#ifndef ZIL_CORE_DEVICE_PCI_H
#define ZIL_CORE_DEVICE_PCI_H

#include "zil_devices.h"
#include "zil_export.h"

ZIL_BEGIN_DECLS

/* 0, or -EINVAL when the device has no readable bus address. */
int zil_pci_bus_address(unsigned int major, unsigned int minor, zilPciBusInfoPtr info);

/* 0, or a negated error number. */
int zil_pci_device_info(unsigned int major, unsigned int minor, zilPciDeviceInfoPtr info);

ZIL_END_DECLS

#endif
