/* PCI bus address and PCI device information of device nodes. */
#include "device_pci.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include "devname.h"
#include "node_name.h"
#include "pci_conf.h"
#include "orvane/libc.h"
#include "zil_backend.h"

/* Bytes of a system variable's name and value. */
#define SYSCTL_NAME_MAX 16
#define SYSCTL_VALUE_MAX 256

/* Goes from device numbers to the node name, from the number in that name to an index, and from
   the index to the variable's text. The fields of info are written only after the whole address
   has parsed. */
int zil_pci_bus_address(unsigned int major, unsigned int minor, zilPciBusInfoPtr info)
{
	char buf[ZIL_DEVNAME_MAX];
	uint32_t dev = (uint32_t)orvane_libc_makedev(major, minor);
	const char *name = zil_devname(dev, ZIL_DEVNAME_CHR, buf, ZIL_DEVNAME_MAX);
	int id;

	if (!name || sscanf(name, "zil/%d\n", &id) != 1)
		return -EINVAL;

	int type = zil_node_minor_type(major, minor);
	if (type == -1)
		return -EINVAL;
	/* Render nodes count from 128 while the variables count from 0: zil/129 reads hw.kiv.1.busid. */
	if (type == ZIL_NODE_RENDER)
		id -= 128;
	if (id < 0)
		return -EINVAL;

	/* A cut name would read another device's variable. */
	char var[SYSCTL_NAME_MAX];
	/* snprintf returns the length of the uncut name: index 99 needs 15 characters and fits with
	   its terminator, index 100 needs 16 and is refused. */
	if (snprintf(var, sizeof(var), "hw.kiv.%d.busid", id) >= (int)sizeof(var))
		return -EINVAL;

	char value[SYSCTL_VALUE_MAX];
	size_t len = sizeof(value);
	if (orvane_libc_sysctlbyname(var, value, &len, NULL, 0) != 0)
		return -EINVAL;
	/* Ends the text before sscanf reads it; if all 256 bytes were filled, the last one gives way
	   to the terminator. */
	value[len < sizeof(value) ? len : sizeof(value) - 1] = '\0';

	unsigned int domain, bus, device, function;
	if (sscanf(value, "pci:%04x:%02x:%02x.%u", &domain, &bus, &device, &function) != 4)
		return -EINVAL;

	info->domain = (uint16_t)domain;
	info->bus = (uint8_t)bus;
	info->dev = (uint8_t)device;
	info->func = (uint8_t)function;
	return 0;
}

/* Finds the bus address first, then asks the configuration device for the one entry at it. On
   failure info stays untouched. */
int zil_pci_device_info(unsigned int major, unsigned int minor, zilPciDeviceInfoPtr info)
{
	zilPciBusInfo address;
	if (zil_pci_bus_address(major, minor, &address) != 0)
		return -EINVAL;

	int fd = orvane_libc_open(ZIL_PCI_CONF_DEVICE, O_RDONLY, 0);
	if (fd < 0)
		return -errno;

	struct zil_pci_match pattern = {0};
	pattern.domain = address.domain;
	pattern.bus = address.bus;
	pattern.dev = address.dev;
	pattern.func = address.func;
	pattern.flags = ZIL_PCI_MATCH_ADDRESS;

	struct zil_pci_conf result = {0};
	/* One pattern goes in and there is room for one match, which is read from result afterwards. */
	struct zil_pci_conf_io request = {
	        .pattern_buf_len = sizeof(pattern),
	        .num_patterns = 1,
	        .patterns = &pattern,
	        .match_buf_len = sizeof(result),
	        .num_matches = 0,
	        .matches = &result,
	};

	int ret = 0;
	if (orvane_ioctl(fd, ZIL_PCI_CONF_REQUEST, &request) != 0)
		ret = -errno;
	else if (request.status == ZIL_PCI_CONF_ERROR)
		ret = -EIO; /* the request itself succeeded: errno says nothing */
	else if (request.num_matches == 0)
		ret = -ENODEV; /* nothing at that address */
	/* Closed on success and failure alike; ret already holds the error, so a change of errno here
	   does no harm. */
	orvane_libc_close(fd);
	if (ret)
		return ret;

	info->vendor_id = result.vendor;
	info->device_id = result.device;
	info->subvendor_id = result.subvendor;
	info->subdevice_id = result.subdevice;
	info->revision_id = result.revision;
	return 0;
}
