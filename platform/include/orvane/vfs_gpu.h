/*
 * The VFS GPU plugin: opening the node /dev/gpu opens a GPU session for that
 * file. vfs_gpu_connection finds the connection of an open /dev/gpu file by
 * its inode number (null for any other) and shares it with the caller: the
 * plugin holds it while the file is open, and the session ends when the
 * file is closed and no caller holds the connection any more. A one-byte read on such a file blocks
 * until the session signals a completion.
 */
#ifndef ORVANE_PLATFORM_VFS_GPU_H
#define ORVANE_PLATFORM_VFS_GPU_H

#include <memory>

#include "orvane/env.h"
#include "orvane/gpu_session.h"

/* The process's environment. */
Orvane::Env &vfs_gpu_env();

std::shared_ptr<Gpu::Connection> vfs_gpu_connection(unsigned long inode);

#endif
