/*
 * The C library facade: every call that the library makes into the C
 * library for files, directories, device nodes, system variables, the page
 * size and the user ids goes through these functions. Callable from C and
 * C++; each behaves like the C library call of the same name (same
 * arguments, results and errno), against the platform's VFS (the one call
 * of the facade's own, orvane_libc_fidentity, says what it does):
 *
 * - "/dev/gpu" is the GPU node of the VFS GPU plugin: opening it opens a
 *   GPU session, its status is a character device of root, mode 0666.
 * - Every other path names a file of the VFS. Relative paths start at the
 *   VFS root; ".." never leads above it. Symbolic links inside the VFS
 *   resolve inside it (an absolute link starts at the VFS root, ".." stops
 *   there); chmod and chown do not follow a link in the last component
 *   (chmod of a link fails with EOPNOTSUPP, chown changes the link).
 * - The VFS's own table of device nodes in the root does not exist for
 *   these calls (ENOENT; creating it: EACCES).
 * - Out of memory, a call fails with its failure result and ENOMEM.
 * - Character and block device nodes made by orvane_libc_mknod report their
 *   type and device number in the status of their path and descriptors.
 *
 * Device numbers use the platform's encoding: the minor number in bits
 * 0-7, 16-31 and 32-39 (its bits 0-7, 16-31 and 8-15), the major number in
 * bits 8-15 and 40-63 (its bits 0-7 and 8-31); see orvane_libc_makedev.
 *
 * orvane_libc_sysctlbyname follows BSD: with oldp null it stores the size
 * of the value in *oldlenp; a buffer smaller than the value receives what
 * fits and the call fails with ENOMEM; an unknown name fails with ENOENT;
 * setting a value (newp) fails with EPERM. Integer variables are 4 bytes,
 * texts come with their terminating NUL.
 *
 * The functions are thread safe as far as their C library twins are.
 */
#ifndef ORVANE_PLATFORM_LIBC_H
#define ORVANE_PLATFORM_LIBC_H

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* files and descriptors */
int orvane_libc_open(const char *path, int flags, ...);
int orvane_libc_close(int fd);
ssize_t orvane_libc_read(int fd, void *buf, size_t count);
ssize_t orvane_libc_write(int fd, const void *buf, size_t count);
int orvane_libc_stat(const char *path, struct stat *st);
int orvane_libc_fstat(int fd, struct stat *st);
/* The device and inode numbers that orvane_libc_fstat reports for the
 * descriptor's file, without the rest of its status and without a look at
 * the VFS: the cheap way to tell whether a number still names a file known
 * before. 0, or -1 with errno. */
int orvane_libc_fidentity(int fd, uint64_t *device, uint64_t *inode);
int orvane_libc_lstat(const char *path, struct stat *st);
int orvane_libc_access(const char *path, int mode);
ssize_t orvane_libc_readlink(const char *path, char *buf, size_t size);
int orvane_libc_unlink(const char *path);
int orvane_libc_chown(const char *path, uid_t owner, gid_t group);
int orvane_libc_chmod(const char *path, mode_t mode);

/* device nodes (S_IFCHR, S_IFBLK, S_IFIFO, S_IFREG or 0 for a file) */
int orvane_libc_mknod(const char *path, mode_t mode, dev_t dev);

/* directories */
typedef struct orvane_libc_dir orvane_libc_dir;

int orvane_libc_mkdir(const char *path, mode_t mode);
int orvane_libc_rmdir(const char *path);
orvane_libc_dir *orvane_libc_opendir(const char *path);
/* d_type of device nodes is DT_CHR or DT_BLK; the entry is valid until
 * the next call on the same directory */
struct dirent *orvane_libc_readdir(orvane_libc_dir *dir);
int orvane_libc_closedir(orvane_libc_dir *dir);

/* system variables, page size, user ids */
int orvane_libc_sysctlbyname(const char *name, void *oldp, size_t *oldlenp, const void *newp,
                             size_t newlen);
int orvane_libc_getpagesize(void);
uid_t orvane_libc_getuid(void);
uid_t orvane_libc_geteuid(void);
gid_t orvane_libc_getgid(void);
gid_t orvane_libc_getegid(void);

/* device numbers */
static inline dev_t orvane_libc_makedev(unsigned int major, unsigned int minor)
{
	return (dev_t)((((uint64_t)(major & 0xffffff00u)) << 32) |
	               ((uint64_t)(major & 0x000000ffu) << 8) |
	               (((uint64_t)(minor & 0x0000ff00u)) << 24) | (uint64_t)(minor & 0xffff00ffu));
}

static inline unsigned int orvane_libc_major(dev_t dev)
{
	return (unsigned int)((((uint64_t)dev >> 32) & 0xffffff00u) |
	                      (((uint64_t)dev >> 8) & 0xffu));
}

static inline unsigned int orvane_libc_minor(dev_t dev)
{
	return (unsigned int)((((uint64_t)dev >> 24) & 0xff00u) | ((uint64_t)dev & 0xffff00ffu));
}

#ifdef __cplusplus
}
#endif

#endif
