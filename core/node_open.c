/* Opening device nodes by minor, with node creation and permissions. */
#define _POSIX_C_SOURCE 200809L
#include "node_open.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "node_name.h"
#include "server_info.h"
#include "orvane/libc.h"
#include "zil.h"

/* Mode and group of the nodes this library creates. */
struct node_perms {
	/* Permission bits only; make_node adds the character device type. */
	mode_t mode;
	gid_t group;
	int reported; /* the server info reported them */
};

/* Without a reporting callback the result is mode 0660 and group 0, with reported left at 0 so
   that apply_perms does nothing. */
static struct node_perms node_perms(void)
{
	struct node_perms perms = {0660, 0, 0};
	zilServerInfoPtr info = zil_server_info();

	if (info && info->get_perms) {
		int32_t group = 0;
		uint16_t mode = 0;

		info->get_perms(&group, &mode);
		/* Execute bits are dropped, so 0777 becomes 0666. A reported mode of 0 selects the default
		   0660. */
		perms.mode = mode ? (mode_t)(mode & 07777 & ~0111) : 0660;
		perms.group = group < 0 ? 0 : (gid_t)group;
		perms.reported = 1;
	}
	return perms;
}

/* Repeats a chown that a signal interrupted. Any other failure is only logged, so callers carry on
   with the old owner. */
static void change_owner(const char *path, uid_t owner, gid_t group)
{
	int rv;

	do {
		rv = orvane_libc_chown(path, owner, group);
	} while (rv != 0 && errno == EINTR);

	if (rv != 0) {
		/* Saved first, because evaluating and printing the message may change errno. */
		int err = errno;
		zilMsg("Failed to change owner or group for file %s! %d: %s\n", path, err,
		       strerror(err));
	}
}

/* Removes whatever is at path. */
static void remove_path(const char *path)
{
	if (orvane_libc_unlink(path) != 0 && (errno == EISDIR || errno == EPERM))
		orvane_libc_rmdir(path);
}

/* mknod fails on a path that exists, so the old entry is removed first. Its result is not checked
   here; a missing node shows up when the caller opens it. */
static void make_node(const char *path, const struct node_perms *perms, uint64_t dev)
{
	remove_path(path);
	orvane_libc_mknod(path, S_IFCHR | perms->mode, (dev_t)dev);
}

/* Sets the mode explicitly because mknod's mode is reduced by the process's umask. */
static void apply_perms(const char *path, const struct node_perms *perms)
{
	if (!perms->reported)
		return;
	change_owner(path, 0, perms->group);
	orvane_libc_chmod(path, perms->mode);
}

static int open_node(const char *path)
{
	int fd = orvane_libc_open(path, O_RDWR | O_CLOEXEC, 0);
	/* errno is kept across the message and restored, since zil_open_device returns it negated
	   after the last attempt. */
	int err = errno;

	zilMsg("zilOpenDevice: open result is %d, (%s)\n", fd, fd >= 0 ? "OK" : strerror(err));
	errno = err;
	return fd;
}

/* Makes sure the directory and node exist, tries to open, replaces a node with the wrong device
   number, then tries once more. Steps that would create something return ZIL_ERR_NOT_ROOT for a
   caller that is not root; other failures are negated errno values. */
int zil_open_device(uint64_t dev, int minor, int type)
{
	const char *format = zil_node_format(type);
	if (!format)
		return -EINVAL;

	int isroot = orvane_libc_geteuid() == 0;
	char path[ZIL_NODE_NAME_MAX];
	snprintf(path, sizeof(path), format, ZIL_DIR_NAME, minor);
	zilMsg("zilOpenDevice: node name is %s\n", path);

	struct node_perms perms = node_perms();
	struct stat st;

	if (orvane_libc_stat(ZIL_DIR_NAME, &st) != 0) {
		if (!isroot)
			return ZIL_ERR_NOT_ROOT;
		orvane_libc_mkdir(ZIL_DIR_NAME, 0755);
		change_owner(ZIL_DIR_NAME, 0, 0);
		/* Repeats the mode given to mkdir, from which the umask may have removed bits. */
		orvane_libc_chmod(ZIL_DIR_NAME, 0755);
	}

	/* A node created here has the wanted device number already. */
	int created = 0;
	if (orvane_libc_stat(path, &st) != 0) {
		if (!isroot)
			return ZIL_ERR_NOT_ROOT;
		make_node(path, &perms, dev);
		created = 1;
	}
	/* Runs for a node that already existed too, so reported permissions are applied on every call. */
	apply_perms(path, &perms);

	int fd = open_node(path);
	if (fd >= 0)
		return fd;

	/* st describes the node only if its stat succeeded, so created must be tested before st_rdev
	   is compared. */
	if (!created && (uint64_t)st.st_rdev != dev) {
		if (!isroot)
			return ZIL_ERR_NOT_ROOT;
		make_node(path, &perms, dev);
		apply_perms(path, &perms);
	}

	fd = open_node(path);
	if (fd >= 0)
		return fd;

	/* Taken before the message and the removal, either of which may overwrite errno. */
	int err = errno;
	zilMsg("zilOpenDevice: Open failed\n");
	remove_path(path);
	return -err;
}

/* Only the create path can make nodes or change permissions; the other one just opens what is
   there. */
int zil_open_minor(int minor, int create, int type)
{
	if (create)
		return zil_open_device(zil_node_devnum(minor), minor, type);

	const char *format = zil_node_format(type);
	if (!format)
		return -EINVAL;

	char path[ZIL_NODE_NAME_MAX];
	snprintf(path, sizeof(path), format, ZIL_DIR_NAME, minor);

	int fd = orvane_libc_open(path, O_RDWR | O_CLOEXEC, 0);
	return fd >= 0 ? fd : -errno;
}

/* Fails for every minor. */
int zilOpenControl(int minor)
{
	(void)minor;
	return -EINVAL;
}

/* minor is the full number in the node's name, such as 128 for the first render node, not an index
   from 0. */
int zilOpenRender(int minor)
{
	return zil_open_minor(minor, 0, ZIL_NODE_RENDER);
}
