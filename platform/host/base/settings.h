/*
 * Settings of the host platform, read once from the environment on first
 * use; the test API can replace each value at any time.
 *
 *   ORVANE_VFS_ROOT    host directory standing for the VFS root
 *                      (default $TMPDIR/orvane-vfs-<uid>, /tmp without TMPDIR,
 *                      created on demand)
 *   ORVANE_DEV_GPU     "0": the VFS offers no /dev/gpu (default: offered)
 *   ORVANE_RAM_BUDGET  bytes the component may move into its sessions by
 *                      upgrades (default 8 GiB)
 *   ORVANE_SYSCTL      system variables, name=value pairs separated by ';'
 */
#ifndef ORVANE_HOST_SETTINGS_H
#define ORVANE_HOST_SETTINGS_H

#include <cstdint>
#include <string>

namespace Orvane::Host::Settings
{

std::string vfs_root();
bool dev_gpu();
std::uint64_t ram_budget();
std::string sysctl();

void set_vfs_root(std::string const &path);
void set_dev_gpu(bool offered);
void set_ram_budget(std::uint64_t bytes);
void set_sysctl(std::string const &pairs);

/* Back to the values of the environment. */
void reset();

} // namespace Orvane::Host::Settings

#endif
