/* Device records for a descriptor: the single GPU of the backend. */
#include <errno.h>
#include <stddef.h>

#include "device_record.h"
#include "zil.h"
#include "zil_backend.h"

/* Name of the backend's GPU in its records. */
#define ORVANE_NODE_NAME "orvane"

/* Builds the record for a descriptor in one block from zil_device_alloc and hands it over only
   when complete. Without ZIL_DEVICE_PCI_INFO in the flags it is a platform record; with it,
   orvane_zilGetPciDevice is asked to complete a PCI record. */
int zilGetDevice2(int fd, uint32_t flags, zilDevicePtr *device)
{
	char *extra;

	if (fd == -1 || !device)
		return -EINVAL;

	if (!(flags & ZIL_DEVICE_PCI_INFO)) {
		zilDevicePtr d = zil_device_alloc(ZIL_NODE_PRIMARY, ORVANE_NODE_NAME,
		                                  sizeof(zilPlatformBusInfo),
		                                  sizeof(zilPlatformDeviceInfo), &extra);
		if (!d)
			return -ENOMEM;
		d->bustype = ZIL_BUS_PLATFORM;
		d->businfo.platform = (zilPlatformBusInfoPtr)extra;
		d->deviceinfo.platform = NULL;
		*device = d;
		return 0;
	}

	zilDevicePtr d = zil_device_alloc(ZIL_NODE_PRIMARY, ORVANE_NODE_NAME, sizeof(zilPciBusInfo),
	                                  sizeof(zilPciDeviceInfo), &extra);
	if (!d)
		return -ENOMEM;
	d->bustype = ZIL_BUS_PCI;
	d->businfo.pci = (zilPciBusInfoPtr)extra;
	/* The two parts lie back to back, so device information starts one zilPciBusInfo past extra. */
	d->deviceinfo.pci = (zilPciDeviceInfoPtr)(extra + sizeof(zilPciBusInfo));

	int ret = orvane_zilGetPciDevice(fd, flags, d);
	if (ret) {
		/* Frees the whole block; the caller's *device keeps its old value. */
		zilFreeDevice(&d);
		return ret;
	}
	*device = d;
	return 0;
}

int zilGetDevice(int fd, zilDevicePtr *device)
{
	return zilGetDevice2(fd, ZIL_DEVICE_PCI_INFO, device);
}
