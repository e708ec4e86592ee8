/*
 * Core of the libzil C API: the request entry, device commands by index,
 * version, capabilities, bus id, authentication and master state, the
 * library's messages, its allocation pair, sync objects, buffer sharing,
 * buffer handles and the vertical blank.
 *
 * Status functions return 0 or the negated errno; the functions noted as
 * "raw" return the result of zilIoctl unchanged (0, or -1 with errno).
 * Outputs are written only when the request succeeded.
 */
#ifndef ZIL_CORE_H
#define ZIL_CORE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "zil_export.h"
#include "zil_ioctl.h"

#if defined(__GNUC__) || defined(__clang__)
#define ZIL_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZIL_PRINTF_FORMAT(fmt, args)
#endif

ZIL_BEGIN_DECLS

/* The library's own error codes, printed by zilError. */
#define ZIL_ERR_NO_DEVICE (-1001)
#define ZIL_ERR_NO_ACCESS (-1002)
#define ZIL_ERR_NOT_ROOT (-1003)
#define ZIL_ERR_INVALID (-1004)

/* Version result, owned by the caller; release with zilFreeVersion. */
typedef struct _zilVersion {
	int32_t version_major;
	int32_t version_minor;
	int32_t version_patchlevel;
	int32_t name_len;
	char *name; /* own copy, NUL-terminated */
	int32_t date_len;
	char *date;
	int32_t desc_len;
	char *desc;
} zilVersion;

/* Interface version request; -1 in a field means "any". */
typedef struct _zilSetVersion {
	int32_t di_major;
	int32_t di_minor;
	int32_t dd_major;
	int32_t dd_minor;
} zilSetVersion;

/*
 * Callbacks of the caller, installed with zilSetServerInfo; each may be null.
 * The library keeps only the pointer.
 */
typedef struct _zilServerInfo {
	/* Receives every message of zilMsg. */
	int (*debug_print)(const char *format, va_list ap);
	/* Loads the kernel module of a device name; non-zero means success. */
	int (*load_module)(const char *name);
	/* Group and mode for device nodes that the library creates. */
	void (*get_perms)(int32_t *gid, uint16_t *mode);
} zilServerInfo, *zilServerInfoPtr;

/* --- request entry --------------------------------------------------- */

/* Issues a request; repeats it while it fails with EINTR or EAGAIN. Raw. */
ZIL_EXPORT int zilIoctl(int fd, unsigned long request, void *arg);

/* Device commands by index (request number 0x40 + index). Status. */
ZIL_EXPORT int zilCommandNone(int fd, unsigned long index);
ZIL_EXPORT int zilCommandRead(int fd, unsigned long index, void *data, unsigned long size);
ZIL_EXPORT int zilCommandWrite(int fd, unsigned long index, void *data, unsigned long size);
ZIL_EXPORT int zilCommandWriteRead(int fd, unsigned long index, void *data, unsigned long size);

/* --- allocation ------------------------------------------------------ */

/* Zero-filled block of size bytes, or null. */
ZIL_EXPORT void *zilMalloc(int size);
/* Releases a block of zilMalloc; null is accepted. */
ZIL_EXPORT void zilFree(void *pt);

/* --- version and capabilities --------------------------------------- */

ZIL_EXPORT zilVersion *zilGetVersion(int fd);
ZIL_EXPORT zilVersion *zilGetLibVersion(int fd);
ZIL_EXPORT void zilFreeVersion(zilVersion *version);

/* Raw. */
ZIL_EXPORT int zilGetCap(int fd, uint64_t capability, uint64_t *value);
/* Raw. */
ZIL_EXPORT int zilSetClientCap(int fd, uint64_t capability, uint64_t value);
/* Status; the record is copied back whether the request succeeded or not. */
ZIL_EXPORT int zilSetInterfaceVersion(int fd, zilSetVersion *version);

/* --- bus id, authentication, master ---------------------------------- */

ZIL_EXPORT char *zilGetBusid(int fd);
ZIL_EXPORT void zilFreeBusid(const char *busid);
ZIL_EXPORT int zilSetBusid(int fd, const char *busid);
ZIL_EXPORT int zilGetMagic(int fd, uint32_t *magic);
ZIL_EXPORT int zilAuthMagic(int fd, uint32_t magic);
/* Raw. */
ZIL_EXPORT int zilSetMaster(int fd);
/* Raw. */
ZIL_EXPORT int zilDropMaster(int fd);
/* 1 unless authentication is refused with EACCES. */
ZIL_EXPORT int zilIsMaster(int fd);

/* --- messages --------------------------------------------------------- */

/* Debug output: emitted when LIBGL_DEBUG contains "verbose" or a server
 * info with a debug callback is installed. */
ZIL_EXPORT void zilMsg(const char *format, ...) ZIL_PRINTF_FORMAT(1, 2);
/* Prints one line about err to standard error; returns 1. */
ZIL_EXPORT int zilError(int err, const char *label);
ZIL_EXPORT void zilSetServerInfo(zilServerInfoPtr info);

/* --- buffer handles and sharing (raw) ------------------------------- */

ZIL_EXPORT int zilCloseBufferHandle(int fd, uint32_t handle);
ZIL_EXPORT int zilPrimeHandleToFD(int fd, uint32_t handle, uint32_t flags, int *prime_fd);
ZIL_EXPORT int zilPrimeFDToHandle(int fd, int prime_fd, uint32_t *handle);

/* --- sync objects (raw unless noted) ---------------------------------- */

ZIL_EXPORT int zilSyncobjCreate(int fd, uint32_t flags, uint32_t *handle);
ZIL_EXPORT int zilSyncobjDestroy(int fd, uint32_t handle);
ZIL_EXPORT int zilSyncobjHandleToFD(int fd, uint32_t handle, int *obj_fd);
ZIL_EXPORT int zilSyncobjFDToHandle(int fd, int obj_fd, uint32_t *handle);
ZIL_EXPORT int zilSyncobjImportSyncFile(int fd, uint32_t handle, int sync_file_fd);
ZIL_EXPORT int zilSyncobjExportSyncFile(int fd, uint32_t handle, int *sync_file_fd);
/* The result of the request, or the negated errno on failure. */
ZIL_EXPORT int zilSyncobjWait(int fd, uint32_t *handles, uint32_t num_handles, int64_t timeout_nsec,
                              uint32_t flags, uint32_t *first_signaled);
ZIL_EXPORT int zilSyncobjReset(int fd, const uint32_t *handles, uint32_t handle_count);
ZIL_EXPORT int zilSyncobjSignal(int fd, const uint32_t *handles, uint32_t handle_count);
ZIL_EXPORT int zilSyncobjTimelineSignal(int fd, const uint32_t *handles, uint64_t *points,
                                        uint32_t handle_count);
/* The result of the request, or the negated errno on failure. */
ZIL_EXPORT int zilSyncobjTimelineWait(int fd, uint32_t *handles, uint64_t *points,
                                      uint32_t num_handles, int64_t timeout_nsec, uint32_t flags,
                                      uint32_t *first_signaled);
ZIL_EXPORT int zilSyncobjQuery(int fd, uint32_t *handles, uint64_t *points, uint32_t handle_count);
ZIL_EXPORT int zilSyncobjQuery2(int fd, uint32_t *handles, uint64_t *points, uint32_t handle_count,
                                uint32_t flags);
ZIL_EXPORT int zilSyncobjTransfer(int fd, uint32_t dst_handle, uint64_t dst_point,
                                  uint32_t src_handle, uint64_t src_point, uint32_t flags);
ZIL_EXPORT int zilSyncobjEventfd(int fd, uint32_t handle, uint64_t point, int ev_fd,
                                 uint32_t flags);

/* --- vertical blank and CRTC sequences ---------------------------------- */

/* Waits for a vertical blank; an interrupted wait gives up with EBUSY after
 * about a second. Clears bit 0 of the request type after every attempt. */
ZIL_EXPORT int zilWaitVBlank(int fd, struct zil_wait_vblank *vbl);
ZIL_EXPORT int zilCrtcGetSequence(int fd, uint32_t crtc_id, uint64_t *sequence, uint64_t *ns);
ZIL_EXPORT int zilCrtcQueueSequence(int fd, uint32_t crtc_id, uint32_t flags, uint64_t sequence,
                                    uint64_t *sequence_queued, uint64_t user_data);

ZIL_END_DECLS

#endif /* ZIL_CORE_H */
