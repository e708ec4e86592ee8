/*
 * Test API of the host C library facade.
 *
 * The VFS root itself is a setting (Orvane::Host::Settings::set_vfs_root).
 * The user ids that the facade reports can be replaced, so that tests can
 * run the root and the non-root paths of the library; while the effective
 * user id reads 0, changes of ownership are kept by the VFS itself (the
 * host process need not be root). A regular file made beforehand can be
 * declared a character device node.
 */
#ifndef ORVANE_HOST_TEST_LIBC_H
#define ORVANE_HOST_TEST_LIBC_H

#include <string>
#include <sys/types.h>

namespace Orvane::Host::Test_libc
{

/* The ids that orvane_libc_geteuid/getuid/getegid/getgid report from now
 * on; the clear functions return to the real ones. */
void set_euid(uid_t uid);
void clear_euid();
void set_uid(uid_t uid);
void clear_uid();
void set_gid(gid_t gid);
void clear_gid();

/* All four back to the real ids. */
void reset_ids();

/* The host path that stands for a VFS path under the current VFS root. */
std::string host_path(std::string const &vfs_path);

/* Lets the existing regular file at the VFS path stand as a character
 * device node with the device number; 0, or -1 with errno. */
int declare_char_node(std::string const &vfs_path, dev_t dev);

/* With on, paths are resolved by the facade's own walk, as on kernels
 * without openat2; off (the default) uses openat2 where there is one. */
void set_path_walk(bool on);

} // namespace Orvane::Host::Test_libc

#endif
