/*
 * libzil devices: opening and closing device descriptors, device node names
 * under "/dev/kiv", the process-wide device entry table with its per-device
 * context tags, and device records with enumeration.
 */
#ifndef ZIL_DEVICES_H
#define ZIL_DEVICES_H

#include <stddef.h>
#include <stdint.h>

#include "zil_export.h"
#include "zil_ioctl.h"

ZIL_BEGIN_DECLS

/* Node types. */
#define ZIL_NODE_PRIMARY 0
#define ZIL_NODE_CONTROL 1
#define ZIL_NODE_RENDER 2
#define ZIL_NODE_MAX 3

/* The device directory and the major number of its nodes. */
#define ZIL_DIR_NAME "/dev/kiv"
#define ZIL_MAJOR 226

/* One device entry per device number of an open descriptor. */
typedef struct _zilDeviceEntry {
	int fd;
	int (*callback)(int, void *, void *); /* left null by the library */
	void *tag_table;                      /* context handle -> caller's tag */
} zilDeviceEntry, *zilDeviceEntryPtr;

/* Opening and closing. Open functions return a descriptor or a negative
 * result. */
ZIL_EXPORT int zilOpen(const char *name, const char *busid);
ZIL_EXPORT int zilOpenWithType(const char *name, const char *busid, int type);
ZIL_EXPORT int zilOpenControl(int minor);
ZIL_EXPORT int zilOpenRender(int minor);
ZIL_EXPORT int zilAvailable(void);
ZIL_EXPORT int zilClose(int fd);

/* Device entry table: the entry of fd's device (created on demand, null when
 * it cannot be allocated) and the table itself (null before first use). */
ZIL_EXPORT zilDeviceEntryPtr zilGetEntry(int fd);
ZIL_EXPORT void *zilGetHashTable(void);

/* Open-once table: one descriptor per bus id and node type, counted. */
ZIL_EXPORT int zilOpenOnce(void *unused, const char *busid, int *newlyopened);
ZIL_EXPORT int zilOpenOnceWithType(const char *busid, int *newlyopened, int type);
ZIL_EXPORT void zilCloseOnce(int fd);

/* Node names of a descriptor's device; released with free. */
ZIL_EXPORT char *zilGetDeviceNameFromFd(int fd);
ZIL_EXPORT char *zilGetDeviceNameFromFd2(int fd);
ZIL_EXPORT char *zilGetPrimaryDeviceNameFromFd(int fd);
ZIL_EXPORT char *zilGetRenderDeviceNameFromFd(int fd);
ZIL_EXPORT int zilGetNodeTypeFromFd(int fd);

/* The library's device naming: knows no names and always returns null. */
ZIL_EXPORT char *devname_r(uint64_t dev, uint16_t type, char *buf, int len);

/* Context tags of a descriptor's device. */
ZIL_EXPORT int zilAddContextTag(int fd, uint32_t context, void *tag);
ZIL_EXPORT int zilDelContextTag(int fd, uint32_t context);
ZIL_EXPORT void *zilGetContextTag(int fd, uint32_t context);

/* Bus types of device records. */
#define ZIL_BUS_PCI 0
#define ZIL_BUS_USB 1
#define ZIL_BUS_PLATFORM 2
#define ZIL_BUS_HOST1X 3

/* Flags of the record functions. */
#define ZIL_DEVICE_PCI_INFO (1u << 0)

typedef struct _zilPciBusInfo {
	uint16_t domain;
	uint8_t bus;
	uint8_t dev;
	uint8_t func;
	uint8_t _pad;
} zilPciBusInfo, *zilPciBusInfoPtr;

typedef struct _zilPciDeviceInfo {
	uint16_t vendor_id;
	uint16_t device_id;
	uint16_t subvendor_id;
	uint16_t subdevice_id;
	uint8_t revision_id;
	uint8_t _pad;
} zilPciDeviceInfo, *zilPciDeviceInfoPtr;

/* Bus type 1: only the first two bytes identify the device. */
typedef struct _zilUsbBusInfo {
	uint8_t bus;
	uint8_t dev;
} zilUsbBusInfo, *zilUsbBusInfoPtr;

/* Bus types 2 and 3. */
#define ZIL_PLATFORM_DEVICE_NAME_LEN 512

typedef struct _zilPlatformBusInfo {
	char fullname[ZIL_PLATFORM_DEVICE_NAME_LEN];
} zilPlatformBusInfo, *zilPlatformBusInfoPtr;

typedef struct _zilPlatformDeviceInfo {
	char **compatible; /* null-terminated, owned by the record */
} zilPlatformDeviceInfo, *zilPlatformDeviceInfoPtr;

typedef zilPlatformBusInfo zilHost1xBusInfo, *zilHost1xBusInfoPtr;
typedef zilPlatformDeviceInfo zilHost1xDeviceInfo, *zilHost1xDeviceInfoPtr;

/*
 * A device record: one block holding the record, the node name pointers,
 * the node name slots and the bus and device information. Released with
 * zilFreeDevice.
 */
typedef struct _zilDevice {
	char **nodes;        /* node name per node type */
	int available_nodes; /* bit n set when nodes[n] holds a name */
	int bustype;
	union {
		void *raw;
		zilPciBusInfoPtr pci;
		zilUsbBusInfoPtr usb;
		zilPlatformBusInfoPtr platform;
		zilHost1xBusInfoPtr host1x;
	} businfo;
	union {
		void *raw;
		zilPciDeviceInfoPtr pci;
		zilPlatformDeviceInfoPtr platform;
		zilHost1xDeviceInfoPtr host1x;
	} deviceinfo;
} zilDevice, *zilDevicePtr;

/* Records. Status results: 0, or a negated error number. */
ZIL_EXPORT int zilGetDevice(int fd, zilDevicePtr *device);
ZIL_EXPORT int zilGetDevice2(int fd, uint32_t flags, zilDevicePtr *device);
ZIL_EXPORT int zilGetDevices(zilDevicePtr devices[], int max_devices);
ZIL_EXPORT int zilGetDevices2(uint32_t flags, zilDevicePtr devices[], int max_devices);
ZIL_EXPORT int zilGetDeviceFromDevId(uint64_t devid, uint32_t flags, zilDevicePtr *device);
ZIL_EXPORT int zilGetNodeTypeFromDevId(uint64_t devid);
ZIL_EXPORT int zilDevicesEqual(zilDevicePtr a, zilDevicePtr b);
ZIL_EXPORT void zilFreeDevice(zilDevicePtr *device);
ZIL_EXPORT void zilFreeDevices(zilDevicePtr devices[], int count);

ZIL_END_DECLS

#endif /* ZIL_DEVICES_H */
