/*
 * The /dev/gpu node of the host VFS, served by the GPU plugin. The C library
 * facade routes the node's calls here; everything else of the VFS lives under
 * the VFS root directory.
 */
#ifndef ORVANE_HOST_GPU_NODE_H
#define ORVANE_HOST_GPU_NODE_H

#include <sys/stat.h>

namespace Orvane::Host
{

/* Whether the VFS offers /dev/gpu (setting ORVANE_DEV_GPU, test API). */
bool gpu_node_offered();

/* stat of the node itself: a character device owned by root, mode 0666. */
int gpu_node_stat(struct stat *st);

/* Opens a new session and returns its descriptor, or -1 with errno. */
int gpu_node_open();

/* Closes fd when it is a /dev/gpu descriptor, and ends its session unless
 * a holder of its connection keeps it; false (nothing done) for any other
 * descriptor. A node whose number was closed behind the plugin's back is
 * forgotten, and the answer is false: the number is no node now, whether
 * it names another file or none (which the host's close answers with
 * EBADF). */
bool gpu_node_close(int fd);

} // namespace Orvane::Host

#endif
