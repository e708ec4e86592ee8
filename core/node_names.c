/* Device node names and node types of descriptors and device numbers. */
#define _POSIX_C_SOURCE 200809L
#include "node_name.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "devname.h"
#include "orvane/libc.h"
#include "zil_devices.h"

/* Translates between device numbers, minors, node types and node paths. A descriptor is resolved
   with fstat to a major and minor, the system's device name for that pair tells whether it belongs
   here and of which type it is, and the bases given here convert an id of one type into the
   matching id of the other. The path functions share node_name_for_fd, while the type functions
   differ in how they report errors. */
int zil_node_base(int type)
{
	switch (type) {
	case ZIL_NODE_PRIMARY:
		return 0;
	case ZIL_NODE_RENDER:
		return 128;
	default:
		return -1;
	}
}

const char *zil_node_format(int type)
{
	switch (type) {
	case ZIL_NODE_PRIMARY:
		return "%s/card%d";
	case ZIL_NODE_RENDER:
		return "%s/renderD%d";
	default:
		return NULL;
	}
}

/* Only the low 8 bits of the minor are kept: minor 128 gives 0xE280, and minor 256 would give the
   same number as minor 0. */
uint64_t zil_node_devnum(int minor)
{
	return (uint64_t)(0xE200u | ((unsigned int)minor & 0xFFu));
}

/* Looks the name up among character devices only. The result may be null, which both callers
   check, and buf must hold ZIL_DEVNAME_MAX bytes. */
static char *name_of(unsigned int major, unsigned int minor, char *buf)
{
	return zil_devname(orvane_libc_makedev(major, minor), ZIL_DEVNAME_CHR, buf,
	                   ZIL_DEVNAME_MAX);
}

int zil_node_is_device(unsigned int major, unsigned int minor)
{
	char buf[ZIL_DEVNAME_MAX];
	const char *name = name_of(major, minor, buf);

	return name && (strncmp(name, "zil/", 4) == 0 || strncmp(name, "kiv/", 4) == 0);
}

/* type must be one that has a name format, since the format goes to snprintf unchecked. */
static int node_exists(int type, int id)
{
	char path[28];
	snprintf(path, sizeof(path), zil_node_format(type), ZIL_DIR_NAME, id);
	/* Mode 0 is F_OK, which tests only that the path exists, not that it can be opened. */
	return orvane_libc_access(path, 0) == 0;
}

int zil_node_minor_type(unsigned int major, unsigned int minor)
{
	char buf[ZIL_DEVNAME_MAX];
	const char *name = name_of(major, minor, buf);
	int id;

	if (!name)
		return -1;

	/* A "zil/" name carries a number but no type, so the type is found by looking for a node with
	   that number, primary first. */
	if (sscanf(name, "zil/%d", &id) == 1) {
		if (node_exists(ZIL_NODE_PRIMARY, id))
			return ZIL_NODE_PRIMARY;
		if (node_exists(ZIL_NODE_RENDER, id))
			return ZIL_NODE_RENDER;
		return -1;
	}
	/* sscanf counts conversions only, so whatever follows the number does not affect the match. */
	if (sscanf(name, "kiv/card%d\n", &id) == 1)
		return ZIL_NODE_PRIMARY;
	if (sscanf(name, "kiv/renderD%d\n", &id) == 1)
		return ZIL_NODE_RENDER;
	return -1;
}

/* The name of the wanted type's node that belongs to fd's device. */
static char *node_name_for_fd(int fd, int type)
{
	struct stat st;
	char buf[ZIL_DEVNAME_MAX];

	if (orvane_libc_fstat(fd, &st) != 0)
		return NULL;

	/* st_rdev is the device that the node stands for; st_dev would be the file system holding the
	   node. */
	unsigned int major = orvane_libc_major(st.st_rdev);
	unsigned int minor = orvane_libc_minor(st.st_rdev);
	if (!zil_node_is_device(major, minor) || !S_ISCHR(st.st_mode))
		return NULL;

	const char *name = zil_devname(st.st_rdev, ZIL_DEVNAME_CHR, buf, ZIL_DEVNAME_MAX);
	if (!name)
		return NULL;

	int own = zil_node_minor_type(major, minor);
	if (own == -1)
		return NULL;
	/* With -1 the caller asks for the descriptor's own type, which makes the id conversion below
	   cancel out. */
	if (type == -1)
		type = own;

	const char *prefix = type == ZIL_NODE_PRIMARY  ? "card"
	                     : type == ZIL_NODE_RENDER ? "renderD"
	                                               : NULL;
	if (!prefix)
		return NULL;

	/* Skips letters and slashes to reach the number: "kiv/renderD129" leaves "129". A name without
	   a number ends in the null return. */
	while ((*name >= 'a' && *name <= 'z') || (*name >= 'A' && *name <= 'Z') || *name == '/')
		name++;
	if (!*name)
		return NULL;

	int id = (int)strtol(name, NULL, 10);
	/* Moves the id from the range of its own type to that of the wanted one: render 129 asked for
	   as primary is 129 - 128 + 0 = 1, giving "/dev/kiv/card1". That path is not checked for
	   existence. */
	id = id - zil_node_base(own) + zil_node_base(type);

	char path[ZIL_DEVNAME_MAX];
	snprintf(path, sizeof(path), "/dev/kiv/%s%d", prefix, id);
	/* The string is allocated by strdup and belongs to the caller, who frees it. */
	return strdup(path);
}

char *zilGetDeviceNameFromFd(int fd)
{
	return node_name_for_fd(fd, -1);
}

/* Gives the same result as zilGetDeviceNameFromFd. */
char *zilGetDeviceNameFromFd2(int fd)
{
	return node_name_for_fd(fd, -1);
}

char *zilGetPrimaryDeviceNameFromFd(int fd)
{
	return node_name_for_fd(fd, ZIL_NODE_PRIMARY);
}

char *zilGetRenderDeviceNameFromFd(int fd)
{
	return node_name_for_fd(fd, ZIL_NODE_RENDER);
}

/* Failure is -1 with the reason in errno: fstat's own, EINVAL for a descriptor that is not one of
   these devices, or ENODEV when its type cannot be told. */
int zilGetNodeTypeFromFd(int fd)
{
	struct stat st;

	if (orvane_libc_fstat(fd, &st) != 0)
		return -1;

	unsigned int major = orvane_libc_major(st.st_rdev);
	unsigned int minor = orvane_libc_minor(st.st_rdev);
	if (!zil_node_is_device(major, minor) || !S_ISCHR(st.st_mode)) {
		errno = EINVAL;
		return -1;
	}

	int type = zil_node_minor_type(major, minor);
	if (type == -1)
		errno = ENODEV;
	return type;
}

/* Unlike zilGetNodeTypeFromFd, this returns the negated code itself and does not set errno. With
   only a number there is no file mode to test. */
int zilGetNodeTypeFromDevId(uint64_t devid)
{
	unsigned int major = orvane_libc_major(devid);
	unsigned int minor = orvane_libc_minor(devid);

	if (!zil_node_is_device(major, minor))
		return -EINVAL;

	int type = zil_node_minor_type(major, minor);
	if (type == -1)
		return -ENODEV;
	return type;
}
