/*
 * Starting libzil on the host platform, from C or C++.
 *
 * orvane_host_start does for a program what the Orvane platform does for
 * its components before they use the library: it starts the library's
 * backend (zil_init) once the VFS offers /dev/gpu. Until a start succeeded,
 * every request fails with EIO.
 *
 *   0         started; a later call starts it again, dropping every buffer,
 *             context and sync object of the earlier start
 *   -EINVAL   a setting of the host platform (ORVANE_*) cannot be read; its
 *             error line names it; an earlier start stays in place
 *   -EACCES   the VFS root (ORVANE_VFS_ROOT) is refused as unsafe, logged
 *             with the reason (another negative errno when it cannot be
 *             made); an earlier start stays in place
 *   -ENODEV   the VFS offers no /dev/gpu (ORVANE_DEV_GPU=off); the library
 *             logs why, and an earlier start stays in place
 *   -ENOMEM   the main GPU session could not be opened: the component's
 *             budget (ORVANE_RAM_BUDGET) cannot pay for it; no start is left
 *   -EIO      the main GPU session could not be opened for another reason
 *
 * No exception ever reaches the caller. Call it before other threads use
 * the library and never while a request is in progress.
 */
#ifndef ORVANE_HOST_H
#define ORVANE_HOST_H

#include "zil_export.h"

ZIL_BEGIN_DECLS

ZIL_EXPORT int orvane_host_start(void);

ZIL_END_DECLS

#endif /* ORVANE_HOST_H */
