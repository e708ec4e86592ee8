/* Opening devices by module name or by bus id. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "node_name.h"
#include "node_open.h"
#include "server_info.h"
#include "orvane/libc.h"
#include "zil.h"

/* A PCI bus address parsed from a bus id. */
struct pci_address {
	unsigned int domain, bus, dev, func;
};

static int parse_pci_address(const char *id, struct pci_address *a)
{
	/* The hexadecimal form: "pci:0000:00:1f.3" gives domain 0, bus 0, device 31, function 3. Fewer
	   than four fields is no match. */
	if (sscanf(id, "pci:%04x:%02x:%02x.%u", &a->domain, &a->bus, &a->dev, &a->func) == 4)
		return 1;

	/* The decimal form carries no domain, so 0 stands in for it: "PCI:0:31:3" names the same
	   address as the example above. */
	a->domain = 0;
	return sscanf(id, "PCI:%u:%u:%u", &a->bus, &a->dev, &a->func) == 3;
}

static int busid_matches(const char *id1, const char *id2, int pci_domain_ok)
{
	/* Equal text matches whatever its case and even when it is no PCI id; only ids that differ as
	   text are parsed and compared by number. */
	if (strcasecmp(id1, id2) == 0)
		return 1;
	if (strncasecmp(id1, "pci", 3) != 0)
		return 0;

	struct pci_address a, b;
	if (!parse_pci_address(id1, &a) || !parse_pci_address(id2, &b))
		return 0;

	/* The caller passes 0 when interface 1.4 was refused; then bus, device and function decide
	   alone. */
	if (!pci_domain_ok)
		a.domain = b.domain = 0;
	return a.domain == b.domain && a.bus == b.bus && a.dev == b.dev && a.func == b.func;
}

/* Opens the first minor of the type whose device reports the bus id. */
static int open_by_busid(const char *busid, int type)
{
	int base = zil_node_base(type);
	if (base < 0)
		return -1;

	zilMsg("zilOpenByBusid: Searching for BusID %s\n", busid);
	for (int i = base; i < base + ZIL_NODE_MINORS; i++) {
		int fd = zil_open_minor(i, 1, type);
		zilMsg("zilOpenByBusid: zilOpenMinor returns %d\n", fd);
		/* A minor that does not open is only a gap; the search goes on to the next one. */
		if (fd < 0)
			continue;

		int pci_domain_ok = 1;
		zilSetVersion sv = {1, 4, -1, -1};
		/* Done before the bus id is read, because the outcome decides whether its domain takes
		   part in the comparison. */
		if (zilSetInterfaceVersion(fd, &sv)) {
			zilMsg("zilOpenByBusid: Interface 1.4 failed, trying 1.1\n");
			pci_domain_ok = 0;
			sv = (zilSetVersion){1, 1, -1, -1};
			zilSetInterfaceVersion(fd, &sv);
		}

		char *id = zilGetBusid(fd);
		zilMsg("zilOpenByBusid: zilGetBusid reports %s\n", id ? id : "NULL");
		if (id && busid_matches(id, busid, pci_domain_ok)) {
			zilFreeBusid(id);
			return fd;
		}
		if (id)
			zilFreeBusid(id);
		orvane_libc_close(fd);
	}
	return -1;
}

/* Opens the first minor of the type whose device has the module name and no
 * bus id yet. */
static int open_by_name(const char *name, int type)
{
	int base = zil_node_base(type);
	if (base < 0)
		return -1;

	for (int i = base; i < base + ZIL_NODE_MINORS; i++) {
		int fd = zil_open_minor(i, 1, type);
		if (fd < 0)
			continue;

		zilVersion *version = zilGetVersion(fd);
		if (version && version->name && strcmp(version->name, name) == 0) {
			zilFreeVersion(version);

			char *id = zilGetBusid(fd);
			zilMsg("zilGetBusid returned '%s'\n", id ? id : "NULL");
			/* A null and an empty id both count as free. A device that has an id is closed and the
			   next minor tried. */
			if (!id || !*id) {
				if (id)
					zilFreeBusid(id);
				return fd;
			}
			zilFreeBusid(id);
			orvane_libc_close(fd);
			continue;
		}
		zilFreeVersion(version);
		orvane_libc_close(fd);
	}
	return -1;
}

int zilAvailable(void)
{
	/* Only primary minor 0 is probed, and it must also answer the version query to count as
	   available. */
	int fd = zil_open_minor(0, 1, ZIL_NODE_PRIMARY);
	if (fd < 0)
		return 0;

	zilVersion *version = zilGetVersion(fd);
	int available = version != NULL;
	zilFreeVersion(version);
	orvane_libc_close(fd);
	return available;
}

int zilOpenWithType(const char *name, const char *busid, int type)
{
	zilServerInfoPtr info = zil_server_info();

	/* The loader runs only when a name is given, a hook is installed and no device answers yet; a
	   zero result from it ends the open. */
	if (name && info && info->load_module && !zilAvailable()) {
		if (!info->load_module(name)) {
			zilMsg("[zil] failed to load kernel module \"%s\"\n", name);
			return -1;
		}
	}

	if (busid) {
		if (zil_node_base(type) < 0)
			return -1;
		int fd = open_by_busid(busid, type);
		/* A failed search by bus id is not final: with a name given, the search by name below
		   still runs. */
		if (fd >= 0)
			return fd;
	}

	if (name)
		return open_by_name(name, type);

	return -1;
}

int zilOpen(const char *name, const char *busid)
{
	return zilOpenWithType(name, busid, ZIL_NODE_PRIMARY);
}
