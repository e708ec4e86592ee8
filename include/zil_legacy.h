/*
 * The older device interface: shared memory maps, DMA buffer pools, the
 * hardware lock, kernel contexts and their private mappings, drawables, AGP
 * and scatter-gather memory, interrupt control, statistics, client and map
 * queries. (The context tag table is declared with the device entries.)
 *
 * Status functions return 0 or the negated errno; those noted as "raw"
 * return the result of zilIoctl unchanged. Outputs are written only on
 * success. Result lists are released with zilFree unless noted.
 */
#ifndef ZIL_LEGACY_H
#define ZIL_LEGACY_H

#include <stddef.h>
#include <stdint.h>

#include "zil_export.h"
#include "zil_ioctl.h"

ZIL_BEGIN_DECLS

/* A DMA request: the layout of zil_dma. */
typedef struct _zilDMAReq {
	int32_t context;
	int32_t send_count;
	int32_t *send_list;
	int32_t *send_sizes;
	uint32_t flags;
	int32_t request_count;
	int32_t request_size;
	uint32_t pad0;
	int32_t *request_list;
	int32_t *request_sizes;
	int32_t granted_count; /* out */
	uint32_t pad1;
} zilDMAReq, *zilDMAReqPtr;

/* One buffer pool of zilGetBufInfo. */
typedef struct _zilBufDesc {
	int32_t count;
	int32_t size;
	int32_t low_mark;
	int32_t high_mark;
} zilBufDesc, *zilBufDescPtr;

typedef struct _zilBufInfo {
	int32_t count;
	zilBufDescPtr list;
} zilBufInfo, *zilBufInfoPtr;

/* One mapped buffer of zilMapBufs. */
typedef struct _zilBuf {
	int32_t idx;
	int32_t total;
	int32_t used;
	void *address;
} zilBuf, *zilBufPtr;

typedef struct _zilBufMap {
	int32_t count;
	zilBufPtr list;
} zilBufMap, *zilBufMapPtr;

/* One statistics counter with its labels (constant texts of the library). */
typedef struct _zilStatsEntry {
	uint64_t value;
	const char *long_format;
	const char *long_name;
	const char *rate_format;
	const char *rate_name;
	int32_t isvalue;
	const char *mult_names;
	int32_t mult;
	int32_t verbose;
} zilStatsEntry;

typedef struct _zilStats {
	uint64_t count;
	zilStatsEntry data[ZIL_STATS_ENTRIES];
} zilStats, *zilStatsPtr;

/* --- maps ---------------------------------------------------------------- */

ZIL_EXPORT int zilAddMap(int fd, uint64_t offset, uint32_t size, uint32_t type, uint32_t flags,
                         uint64_t *handle);
ZIL_EXPORT int zilRmMap(int fd, uint64_t handle);
ZIL_EXPORT int zilGetMap(int fd, int32_t idx, uint64_t *offset, uint32_t *size, uint32_t *type,
                         uint32_t *flags, uint64_t *handle, int32_t *mtrr);
/* Maps handle through the device; stores the address (or MAP_FAILED). */
ZIL_EXPORT int zilMap(int fd, uint64_t handle, uint32_t size, void **address);
ZIL_EXPORT int zilUnmap(void *address, uint32_t size);

/* --- DMA buffers ------------------------------------------------------------ */

/* The number of buffers granted, or the negated errno. */
ZIL_EXPORT int zilAddBufs(int fd, int32_t count, int32_t size, uint32_t flags, int32_t agp_offset);
ZIL_EXPORT int zilMarkBufs(int fd, double low, double high);
ZIL_EXPORT int zilFreeBufs(int fd, int32_t count, int32_t *list);
ZIL_EXPORT zilBufInfoPtr zilGetBufInfo(int fd);
ZIL_EXPORT zilBufMapPtr zilMapBufs(int fd);
/* Unmaps every buffer of bufs and releases it; returns 0. */
ZIL_EXPORT int zilUnmapBufs(zilBufMapPtr bufs);
/* Up to 17 attempts while the device answers EAGAIN. */
ZIL_EXPORT int zilDMA(int fd, zilDMAReqPtr request);

/* --- hardware lock ---------------------------------------------------------- */

/* Repeats the request while it fails with EINTR or EAGAIN; 0 after success,
 * the negated errno of any other failure. */
ZIL_EXPORT int zilGetLock(int fd, uint32_t context, uint32_t flags);
/* Raw. */
ZIL_EXPORT int zilUnlock(int fd, uint32_t context);
ZIL_EXPORT int zilFinish(int fd, uint32_t context, uint32_t flags);

/* --- kernel contexts and drawables ------------------------------------------ */

ZIL_EXPORT int zilCreateContext(int fd, uint32_t *handle);
ZIL_EXPORT int zilSwitchToContext(int fd, uint32_t context);
ZIL_EXPORT int zilSetContextFlags(int fd, uint32_t context, uint32_t flags);
ZIL_EXPORT int zilGetContextFlags(int fd, uint32_t context, uint32_t *flags);
ZIL_EXPORT int zilDestroyContext(int fd, uint32_t handle);
/* The reserved contexts, count through the pointer; or null. */
ZIL_EXPORT uint32_t *zilGetReservedContextList(int fd, int *count);
ZIL_EXPORT void zilFreeReservedContextList(uint32_t *list);
ZIL_EXPORT int zilAddContextPrivateMapping(int fd, uint32_t ctx_id, void *handle);
ZIL_EXPORT int zilGetContextPrivateMapping(int fd, uint32_t ctx_id, void **handle);

ZIL_EXPORT int zilCreateDrawable(int fd, uint32_t *handle);
ZIL_EXPORT int zilDestroyDrawable(int fd, uint32_t handle);
ZIL_EXPORT int zilUpdateDrawableInfo(int fd, uint32_t handle, uint32_t type, uint32_t num,
                                     void *data);

/* --- AGP and scatter-gather memory ------------------------------------------ */

ZIL_EXPORT int zilAgpAcquire(int fd);
ZIL_EXPORT int zilAgpRelease(int fd);
ZIL_EXPORT int zilAgpEnable(int fd, uint64_t mode);
ZIL_EXPORT int zilAgpAlloc(int fd, uint64_t size, uint64_t type, uint64_t *address,
                           uint64_t *handle);
ZIL_EXPORT int zilAgpFree(int fd, uint64_t handle);
ZIL_EXPORT int zilAgpBind(int fd, uint64_t handle, uint64_t offset);
ZIL_EXPORT int zilAgpUnbind(int fd, uint64_t handle);
/* The version, or the negated errno. */
ZIL_EXPORT int zilAgpVersionMajor(int fd);
ZIL_EXPORT int zilAgpVersionMinor(int fd);
/* The value, or 0 when the query fails. */
ZIL_EXPORT uint64_t zilAgpGetMode(int fd);
ZIL_EXPORT uint64_t zilAgpBase(int fd);
ZIL_EXPORT uint64_t zilAgpSize(int fd);
ZIL_EXPORT uint64_t zilAgpMemoryUsed(int fd);
ZIL_EXPORT uint64_t zilAgpMemoryAvail(int fd);
ZIL_EXPORT uint32_t zilAgpVendorId(int fd);
ZIL_EXPORT uint32_t zilAgpDeviceId(int fd);

ZIL_EXPORT int zilScatterGatherAlloc(int fd, uint64_t size, uint64_t *handle);
ZIL_EXPORT int zilScatterGatherFree(int fd, uint64_t handle);

/* --- interrupts, statistics, clients ---------------------------------------- */

ZIL_EXPORT int zilCtlInstHandler(int fd, int32_t irq);
ZIL_EXPORT int zilCtlUninstHandler(int fd);
/* The interrupt, or the negated errno. */
ZIL_EXPORT int zilGetInterruptFromBusID(int fd, int32_t busnum, int32_t devnum, int32_t funcnum);
ZIL_EXPORT int zilGetStats(int fd, zilStatsPtr stats);
ZIL_EXPORT int zilGetClient(int fd, int32_t idx, int32_t *auth, int32_t *pid, int32_t *uid,
                            uint64_t *magic, uint64_t *iocs);

ZIL_END_DECLS

#endif /* ZIL_LEGACY_H */
