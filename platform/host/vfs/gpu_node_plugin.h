/*
 * What the host platform's test API sees of the VFS GPU plugin: the
 * session behind an open /dev/gpu descriptor, and whether the plugin's
 * connections attach their information block (they do unless told not to).
 */
#ifndef ORVANE_HOST_GPU_NODE_PLUGIN_H
#define ORVANE_HOST_GPU_NODE_PLUGIN_H

#include <memory>

#include "orvane/gpu_session.h"

namespace Gpu
{

using Host_session = Connection::Impl;

namespace Node_plugin
{

/* Null for a descriptor that is no open /dev/gpu file. */
std::shared_ptr<Host_session> session(int fd);

/* The descriptor of the session, or -1. */
int descriptor(Host_session const &session);

/* Around fork: holds the plugin's lock before it and frees it after it,
 * in the parent and in the child. */
void fork_hold();
void fork_release();

void set_attach_info(bool attach);

/* Whether vfs_gpu_connection finds the sessions of open descriptors (it
 * does unless told not to). */
void set_lookups_find(bool find);

constexpr unsigned long initial_ram_quota = 0x100000;
constexpr unsigned long initial_cap_quota = 32;

} // namespace Node_plugin
} // namespace Gpu

#endif
