/*
 * Entry points of the in-process device backend. The C API reaches the
 * backend only through these.
 */
#ifndef ZIL_BACKEND_H
#define ZIL_BACKEND_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "zil_export.h"

ZIL_BEGIN_DECLS

struct _zilDevice;

/* Serves one request: 0, or -1 with errno. The descriptor is not used. */
ZIL_EXPORT int orvane_ioctl(int fd, unsigned long request, void *arg);

/* Present for the legacy map call; maps nothing and returns MAP_FAILED. */
ZIL_EXPORT void *zil_mmap(void *address, size_t length, int prot, int flags, int fd, off_t offset);

/* Removes the CPU mapping of a buffer at address: 0, or -1 with errno. */
ZIL_EXPORT int zil_munmap(void *address, size_t length);

/* Size of the exported buffer for lseek(44, 0, SEEK_END), else -1. */
ZIL_EXPORT int zil_lseek(int fd, off_t offset, int whence);

/* Removes a buffer's GPU mappings in every context, keeping its records. */
ZIL_EXPORT void zil_unmap_ppgtt(unsigned int handle);

/* Fills the PCI device information of a device record for the GPU stack's
 * descriptor. */
ZIL_EXPORT int orvane_zilGetPciDevice(int fd, uint32_t flags, struct _zilDevice *device);

ZIL_END_DECLS

#ifdef __cplusplus
/* Creates or re-creates the backend object once /dev/gpu exists. */
ZIL_EXPORT void zil_init();
#endif

#endif /* ZIL_BACKEND_H */
