/*
 * The VFS GPU plugin: opening the node /dev/gpu opens a GPU session for that
 * file. vfs_gpu_connection finds the connection of an open /dev/gpu file by
 * its inode number (null for any other); the plugin owns it, and closing the
 * file ends the session. A one-byte read on such a file blocks until the
 * session signals a completion.
 */
#ifndef ORVANE_PLATFORM_VFS_GPU_H
#define ORVANE_PLATFORM_VFS_GPU_H

#include "platform/env.h"
#include "platform/gpu_session.h"

/* The process's environment. */
Orvane::Env &vfs_gpu_env();

Gpu::Connection *vfs_gpu_connection(unsigned long inode);

#endif
