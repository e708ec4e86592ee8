/* Device record blocks, their comparison and their release. */
#include "device_record.h"

#include <stdlib.h>
#include <string.h>

/* Builds, compares and releases device records. A record shares one block with its node pointers,
   name slots, bus information and device information, so a single free releases them together; the
   compatible strings of platform devices are separate allocations and go first. */
_Static_assert(ZIL_DEVICE_BUSINFO_OFFSET == 128, "device record block layout");

zilDevicePtr zil_device_alloc(int type, const char *node, size_t bus_size, size_t device_size,
                              char **extra)
{
	/* type indexes the slots and is a shift count below, so it must be in range. */
	if (type < 0 || type >= ZIL_NODE_MAX || !node)
		return NULL;

	zilDevicePtr device = calloc(1, ZIL_DEVICE_BUSINFO_OFFSET + bus_size + device_size);
	if (!device)
		return NULL;

	char *ptr = (char *)device + sizeof(zilDevice);
	device->nodes = (char **)ptr;
	ptr += ZIL_NODE_MAX * sizeof(char *);
	/* Each slot gets its pointer; the unused ones read as empty strings, and available_nodes tells
	   which is filled. */
	for (int i = 0; i < ZIL_NODE_MAX; i++) {
		device->nodes[i] = ptr;
		ptr += ZIL_DEVICE_NODE_SLOT;
	}

	/* The block is zero-filled: the slot's last byte stays the terminator. */
	strncpy(device->nodes[type], node, ZIL_DEVICE_NODE_SLOT - 1);
	/* A bit mask by type: type 2 gives 4. */
	device->available_nodes = 1 << type;

	if (extra)
		*extra = ptr;
	return device;
}

int zilDevicesEqual(zilDevicePtr a, zilDevicePtr b)
{
	if (!a || !b || a->bustype != b->bustype)
		return 0;
	if (!a->businfo.raw || !b->businfo.raw)
		return 0;

	switch (a->bustype) {
	case ZIL_BUS_PCI:
		return memcmp(a->businfo.pci, b->businfo.pci, sizeof(zilPciBusInfo)) == 0;
	case ZIL_BUS_USB:
		return memcmp(a->businfo.usb, b->businfo.usb, sizeof(zilUsbBusInfo)) == 0;
	case ZIL_BUS_PLATFORM:
	case ZIL_BUS_HOST1X:
		return memcmp(a->businfo.platform, b->businfo.platform,
		              sizeof(zilPlatformBusInfo)) == 0;
	/* Records of other bus types never compare equal, not even a record with itself. */
	default:
		return 0;
	}
}

/* Frees each string up to the null pointer that ends the list, then the list. It must run before
   the block is freed, since the pointer to the list lies in there. */
static void free_compatible(zilDevicePtr device)
{
	if (device->bustype != ZIL_BUS_PLATFORM && device->bustype != ZIL_BUS_HOST1X)
		return;
	if (!device->deviceinfo.platform || !device->deviceinfo.platform->compatible)
		return;

	char **compatible = device->deviceinfo.platform->compatible;
	for (char **text = compatible; *text; text++)
		free(*text);
	free(compatible);
}

void zilFreeDevice(zilDevicePtr *device)
{
	if (!device || !*device)
		return;

	free_compatible(*device);
	free(*device);
	*device = NULL;
}

void zilFreeDevices(zilDevicePtr devices[], int count)
{
	if (!devices || count <= 0)
		return;

	/* Null entries are skipped and freed ones become null; the array itself stays with the caller. */
	for (int i = 0; i < count; i++)
		if (devices[i])
			zilFreeDevice(&devices[i]);
}
