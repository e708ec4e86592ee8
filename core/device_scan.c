/* Device records from the device directory: scan, folding, lookups. */
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "device_pci.h"
#include "device_record.h"
#include "node_name.h"
#include "orvane/libc.h"
#include "zil.h"

/* Records per scan, bytes of a node path. */
#define SCAN_MAX 256
#define NODE_PATH_MAX 1024

/* Turns the nodes of the device directory into device records. scan_devices opens the directory,
   scan builds one record for each entry that record_from_entry accepts, and fold_duplicates then
   merges records of the same device, leaving null slots that later loops have to skip. Both public
   lookups start from that folded array on their own stack and own its records: each record is
   either handed to the caller or released before they return. */
static int node_type_of_entry(const char *name)
{
	/* Only the prefix is compared here; the file type and the device number are checked after the
	   stat. */
	if (strncmp(name, "renderD", 7) == 0)
		return ZIL_NODE_RENDER;
	if (strncmp(name, "card", 4) == 0)
		return ZIL_NODE_PRIMARY;
	return -1;
}

/* A record for the directory entry name: 0 and the record, or non-zero. */
static int record_from_entry(const char *name, int fetch_deviceinfo, zilDevicePtr *device)
{
	int type = node_type_of_entry(name);
	if (type < 0)
		return -1;

	char path[NODE_PATH_MAX];
	/* snprintf returns the length the full path needs, so a result of 1024 or more means the path
	   was cut short. */
	if (snprintf(path, sizeof(path), "%s/%s", ZIL_DIR_NAME, name) >= (int)sizeof(path))
		return -1;

	struct stat st;
	if (orvane_libc_stat(path, &st) != 0)
		return -1;

	unsigned int major = orvane_libc_major(st.st_rdev);
	unsigned int minor = orvane_libc_minor(st.st_rdev);
	if (!zil_node_is_device(major, minor) || !S_ISCHR(st.st_mode))
		return -1;

	char *extra;
	/* One allocation carries the record and both PCI structures: extra points at the bus info, and
	   the device info follows it directly. Room for the device info is requested even when it is
	   not fetched. */
	zilDevicePtr d = zil_device_alloc(type, path, sizeof(zilPciBusInfo),
	                                  sizeof(zilPciDeviceInfo), &extra);
	if (!d)
		return -ENOMEM;
	d->bustype = ZIL_BUS_PCI;
	d->businfo.pci = (zilPciBusInfoPtr)extra;

	int ret = zil_pci_bus_address(major, minor, d->businfo.pci);
	if (ret) {
		zilFreeDevice(&d);
		return ret;
	}

	if (fetch_deviceinfo) {
		d->deviceinfo.pci = (zilPciDeviceInfoPtr)(extra + sizeof(zilPciBusInfo));
		ret = zil_pci_device_info(major, minor, d->deviceinfo.pci);
		if (ret) {
			zilFreeDevice(&d);
			return ret;
		}
	}

	*device = d;
	return 0;
}

/* Builds the records of every qualifying entry of dir: their count. */
static int scan(orvane_libc_dir *dir, int fetch_deviceinfo, zilDevicePtr devices[SCAN_MAX])
{
	struct dirent *entry;
	int count = 0;

	while ((entry = orvane_libc_readdir(dir)) != NULL) {
		zilDevicePtr device;
		/* A non-zero result, whatever its cause, drops just this entry and the scan goes on. */
		if (record_from_entry(entry->d_name, fetch_deviceinfo, &device) != 0)
			continue;

		/* Checked after the record is built, so exactly 256 records pass without the message and
		   the 257th is released. */
		if (count >= SCAN_MAX) {
			fprintf(stderr,
			        "More than %d zil nodes detected. Please report a bug - that "
			        "should "
			        "not happen.\nSkipping extra nodes\n",
			        SCAN_MAX);
			zilFreeDevice(&device);
			break;
		}
		devices[count++] = device;
	}
	return count;
}

static int highest_node(int available_nodes)
{
	/* The index of the highest set bit: 4 shifts to 2, then 1, then 0, which counts two steps and
	   gives 2. Both 0 and 1 give 0. */
	int n = 0;
	while (available_nodes >>= 1)
		n++;
	return n;
}

/* Merges every later record of the same device into the first one. */
static void fold_duplicates(zilDevicePtr devices[], int count)
{
	for (int i = 0; i < count; i++) {
		if (!devices[i])
			continue;
		for (int j = i + 1; j < count; j++) {
			if (!devices[j] || !zilDevicesEqual(devices[i], devices[j]))
				continue;

			devices[i]->available_nodes |= devices[j]->available_nodes;
			/* Bit n of available_nodes stands for the path in nodes[n], so a mask of 4 means slot
			   2 is copied. */
			int n = highest_node(devices[j]->available_nodes);
			memcpy(devices[i]->nodes[n], devices[j]->nodes[n], ZIL_DEVICE_NODE_SLOT);
			zilFreeDevice(&devices[j]);
		}
	}
}

/* The records of the device directory with duplicates folded (null slots
 * where they were): their count, or the negated errno of the directory. */
static int scan_devices(int fetch_deviceinfo, zilDevicePtr found[SCAN_MAX])
{
	orvane_libc_dir *dir = orvane_libc_opendir(ZIL_DIR_NAME);
	if (!dir)
		return -errno;

	int count = scan(dir, fetch_deviceinfo, found);
	orvane_libc_closedir(dir);
	fold_duplicates(found, count);
	return count;
}

int zilGetDevices2(uint32_t flags, zilDevicePtr devices[], int max_devices)
{
	zilDevicePtr found[SCAN_MAX];

	if (flags & ~ZIL_DEVICE_PCI_INFO)
		return -EINVAL;

	/* A caller that passes no array just wants the count, so the PCI device info is not read. */
	int count = scan_devices(devices != NULL, found);
	if (count < 0)
		return count;

	int device_count = 0;
	for (int i = 0; i < count; i++) {
		if (!found[i])
			continue;
		/* Stored records pass to the caller and the rest are released here. With three devices and
		   room for two, the third is freed and 2 is returned; with a null array the result is 3. */
		if (devices && device_count < max_devices)
			devices[device_count] = found[i];
		else
			zilFreeDevice(&found[i]);
		device_count++;
	}

	if (devices && device_count > max_devices)
		return max_devices;
	return device_count;
}

int zilGetDevices(zilDevicePtr devices[], int max_devices)
{
	return zilGetDevices2(ZIL_DEVICE_PCI_INFO, devices, max_devices);
}

/* Whether one of the record's nodes has the device number. */
static int has_devnum(zilDevicePtr device, uint64_t devnum)
{
	for (int n = 0; n < ZIL_NODE_MAX; n++) {
		struct stat st;
		if (!(device->available_nodes & (1 << n)))
			continue;
		if (orvane_libc_stat(device->nodes[n], &st) == 0 && (uint64_t)st.st_rdev == devnum)
			return 1;
	}
	return 0;
}

int zilGetDeviceFromDevId(uint64_t devid, uint32_t flags, zilDevicePtr *device)
{
	zilDevicePtr found[SCAN_MAX];

	if (!device || (flags & ~ZIL_DEVICE_PCI_INFO))
		return -EINVAL;
	/* Refused before the scan, and *device is still untouched at this point, as it is when the
	   scan itself fails. */
	if (!zil_node_is_device(orvane_libc_major(devid), orvane_libc_minor(devid)))
		return -EINVAL;

	int count = scan_devices(1, found);
	if (count < 0)
		return count;

	*device = NULL;
	for (int i = 0; i < count; i++) {
		if (!found[i])
			continue;
		if (has_devnum(found[i], devid)) {
			/* Should a second record match, the earlier one is released first, so the last match
			   is returned. */
			zilFreeDevice(device);
			*device = found[i];
		} else {
			zilFreeDevice(&found[i]);
		}
	}
	return *device ? 0 : -ENODEV;
}
