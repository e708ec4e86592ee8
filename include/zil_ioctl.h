/*
 * Request codes and the argument records of the generic requests.
 *
 * A request code is 32 bits:
 *
 *   bits 31-29  direction: 0x20000000 no record, 0x40000000 the caller reads
 *               the record after the call, 0x80000000 the caller fills it
 *               before the call, 0xC0000000 both
 *   bits 28-16  byte size of the argument record (13 bits)
 *   bits 15-8   type letter, 0x64 for every request of this interface
 *   bits 7-0    request number: 0x40-0x9F device commands (command number =
 *               request number - 0x40), all others generic requests
 *
 * Records are little-endian and laid out byte for byte as below; every
 * layout is checked at compile time by the header tests. Pointers to caller
 * arrays travel as u64 where the field is declared so.
 */
#ifndef ZIL_IOCTL_H
#define ZIL_IOCTL_H

#include <stddef.h>
#include <stdint.h>

#include "zil_export.h"

/* --- request code encoding ------------------------------------------- */

#define ZIL_IOCTL_TYPE 0x64u

#define ZIL_IOC_NONE 0x20000000u
#define ZIL_IOC_READ 0x40000000u
#define ZIL_IOC_WRITE 0x80000000u
#define ZIL_IOC_READWRITE 0xC0000000u

#define ZIL_IOC_DIRMASK 0xE0000000u
#define ZIL_IOC_SIZEMASK 0x1FFFu
#define ZIL_IOC_SIZESHIFT 16
#define ZIL_IOC_TYPESHIFT 8
#define ZIL_IOC_NRMASK 0xFFu

/* Builds a code from direction, request number and record size. */
#define ZIL_IOC(dir, nr, size)                                                                     \
	((unsigned int)((unsigned int)(dir) |                                                      \
	                (((unsigned int)(size)&ZIL_IOC_SIZEMASK) << ZIL_IOC_SIZESHIFT) |           \
	                (ZIL_IOCTL_TYPE << ZIL_IOC_TYPESHIFT) | (unsigned int)(nr)))

#define ZIL_IO(nr) ZIL_IOC(ZIL_IOC_NONE, (nr), 0)
#define ZIL_IOR(nr, type) ZIL_IOC(ZIL_IOC_READ, (nr), sizeof(type))
#define ZIL_IOW(nr, type) ZIL_IOC(ZIL_IOC_WRITE, (nr), sizeof(type))
#define ZIL_IOWR(nr, type) ZIL_IOC(ZIL_IOC_READWRITE, (nr), sizeof(type))

/* Decoding. */
#define ZIL_IOC_DIR(code) ((unsigned int)(code)&ZIL_IOC_DIRMASK)
#define ZIL_IOC_SIZE(code) (((unsigned int)(code) >> ZIL_IOC_SIZESHIFT) & ZIL_IOC_SIZEMASK)
#define ZIL_IOC_TYPE(code) (((unsigned int)(code) >> ZIL_IOC_TYPESHIFT) & 0xFFu)
#define ZIL_IOC_NR(code) ((unsigned int)(code)&ZIL_IOC_NRMASK)

/* Request numbers 0x40 to 0x9F are device commands. */
#define ZIL_IOC_IS_COMMAND(code) (ZIL_IOC_NR(code) >= 0x40u && ZIL_IOC_NR(code) <= 0x9Fu)

ZIL_BEGIN_DECLS

/* --- version, bus id, authentication, capabilities -------------------- */

struct zil_version {
	int32_t version_major;
	int32_t version_minor;
	int32_t version_patchlevel;
	uint32_t pad;
	uint64_t name_len; /* in: capacity of name; out: length of the name */
	char *name;
	uint64_t date_len;
	char *date;
	uint64_t desc_len;
	char *desc;
};

struct zil_unique {
	uint64_t unique_len; /* length of the bus id text, without terminator */
	char *unique;
};

struct zil_auth {
	uint32_t magic;
};

struct zil_get_cap {
	uint64_t capability;
	uint64_t value;
};

struct zil_set_client_cap {
	uint64_t capability;
	uint64_t value;
};

/* -1 in a field means "any". */
struct zil_set_version {
	int32_t di_major;
	int32_t di_minor;
	int32_t dd_major;
	int32_t dd_minor;
};

/* Capability numbers of zil_get_cap. */
#define ZIL_CAP_PRIME 0x5
#define ZIL_PRIME_CAP_IMPORT 0x1
#define ZIL_PRIME_CAP_EXPORT 0x2

/* --- buffer handles and sharing ---------------------------------------- */

struct zil_gem_close {
	uint32_t handle;
	uint32_t pad;
};

struct zil_gem_flink {
	uint32_t handle;
	uint32_t name;
};

struct zil_gem_open {
	uint32_t name;
	uint32_t handle;
	uint64_t size;
};

struct zil_prime_handle {
	uint32_t handle;
	uint32_t flags;
	int32_t fd;
};

/* --- vertical blank and CRTC sequences --------------------------------- */

/* Bit 0 of the request type; cleared by zilWaitVBlank after each attempt. */
#define ZIL_VBLANK_RELATIVE 0x1u

struct zil_wait_vblank_request {
	uint32_t type;
	uint32_t sequence;
	uint64_t signal;
};

struct zil_wait_vblank_reply {
	uint32_t type;
	uint32_t sequence;
	int64_t tval_sec;
	int64_t tval_usec;
};

/* The caller fills the request; the device answers in the reply. */
struct zil_wait_vblank {
	union {
		struct zil_wait_vblank_request request;
		struct zil_wait_vblank_reply reply;
	};
};

struct zil_crtc_get_sequence {
	uint32_t crtc_id;
	uint32_t active;
	uint64_t sequence;
	int64_t sequence_ns;
};

struct zil_crtc_queue_sequence {
	uint32_t crtc_id;
	uint32_t flags;
	uint64_t sequence; /* in: target; out: queued */
	uint64_t user_data;
};

/* --- sync objects ------------------------------------------------------- */

#define ZIL_SYNCOBJ_FD_TO_HANDLE_FLAGS_IMPORT_SYNC_FILE 0x1u
#define ZIL_SYNCOBJ_HANDLE_TO_FD_FLAGS_EXPORT_SYNC_FILE 0x1u

struct zil_syncobj_create {
	uint32_t handle; /* out */
	uint32_t flags;
};

struct zil_syncobj_destroy {
	uint32_t handle;
	uint32_t pad;
};

struct zil_syncobj_handle {
	uint32_t handle;
	uint32_t flags;
	int32_t fd;
	uint32_t pad;
};

struct zil_syncobj_wait {
	uint64_t handles; /* address of count_handles u32 handles */
	int64_t timeout_nsec;
	uint32_t count_handles;
	uint32_t flags;
	uint32_t first_signaled; /* out */
	uint32_t pad;
	uint64_t deadline_nsec;
};

struct zil_syncobj_array {
	uint64_t handles;
	uint32_t count_handles;
	uint32_t pad;
};

struct zil_syncobj_timeline_wait {
	uint64_t handles;
	uint64_t points; /* address of count_handles u64 points */
	int64_t timeout_nsec;
	uint32_t count_handles;
	uint32_t flags;
	uint32_t first_signaled; /* out */
	uint32_t pad;
	uint64_t deadline_nsec;
};

struct zil_syncobj_timeline_array {
	uint64_t handles;
	uint64_t points;
	uint32_t count_handles;
	uint32_t flags;
};

struct zil_syncobj_transfer {
	uint32_t src_handle;
	uint32_t dst_handle;
	uint64_t src_point;
	uint64_t dst_point;
	uint32_t flags;
	uint32_t pad;
};

struct zil_syncobj_eventfd {
	uint32_t handle;
	uint32_t flags;
	uint64_t point;
	int32_t fd;
	uint32_t pad;
};

/* --- legacy: interrupts, maps, clients, statistics ---------------------- */

struct zil_irq_busid {
	int32_t irq; /* out */
	int32_t busnum;
	int32_t devnum;
	int32_t funcnum;
};

struct zil_map {
	uint64_t offset;
	uint64_t size;
	uint32_t type;
	uint32_t flags;
	uint64_t handle;
	int32_t mtrr;
	uint32_t pad;
};

struct zil_client {
	int32_t idx;
	int32_t auth;
	uint64_t pid;
	uint64_t uid;
	uint64_t magic;
	uint64_t iocs;
};

#define ZIL_STATS_ENTRIES 15

struct zil_stats_entry {
	uint64_t value;
	uint32_t type;
	uint32_t pad;
};

struct zil_stats {
	uint64_t count;
	struct zil_stats_entry data[ZIL_STATS_ENTRIES];
};

/* func of zil_control */
#define ZIL_CONTROL_INST_HANDLER 2
#define ZIL_CONTROL_UNINST_HANDLER 3

struct zil_control {
	int32_t func;
	int32_t irq;
};

/* --- legacy: DMA buffers ------------------------------------------------- */

struct zil_buf_desc {
	int32_t count;
	int32_t size;
	int32_t low_mark;
	int32_t high_mark;
	uint32_t flags;
	uint32_t pad;
	uint64_t agp_start;
};

struct zil_buf_info {
	int32_t count;
	uint32_t pad;
	struct zil_buf_desc *list;
};

struct zil_buf_pub {
	int32_t idx;
	int32_t total;
	int32_t used;
	uint32_t pad;
	void *address;
};

struct zil_buf_map {
	int32_t count;
	uint32_t pad;
	void *virtual_;
	struct zil_buf_pub *list;
};

struct zil_buf_free {
	int32_t count;
	uint32_t pad;
	int32_t *list;
};

struct zil_dma {
	int32_t context;
	int32_t send_count;
	int32_t *send_indices;
	int32_t *send_sizes;
	uint32_t flags;
	int32_t request_count;
	int32_t request_size;
	uint32_t pad0;
	int32_t *request_indices;
	int32_t *request_sizes;
	int32_t granted_count;
	uint32_t pad1;
};

/* --- legacy: lock, contexts, drawables ----------------------------------- */

struct zil_lock {
	uint32_t context;
	uint32_t flags;
};

struct zil_ctx {
	uint32_t handle;
	uint32_t flags;
};

struct zil_ctx_res {
	int32_t count;
	uint32_t pad;
	struct zil_ctx *contexts;
};

struct zil_ctx_priv_map {
	uint32_t ctx_id;
	uint32_t pad;
	void *handle;
};

struct zil_draw {
	uint32_t handle;
};

struct zil_update_draw {
	uint32_t handle;
	uint32_t type;
	uint32_t num;
	uint32_t pad;
	uint64_t data;
};

/* --- legacy: AGP and scatter-gather memory ------------------------------- */

struct zil_agp_mode {
	uint64_t mode;
};

struct zil_agp_info {
	int32_t version_major;
	int32_t version_minor;
	uint64_t mode;
	uint64_t aperture_base;
	uint64_t aperture_size;
	uint64_t memory_allowed;
	uint64_t memory_used;
	uint16_t vendor_id;
	uint16_t device_id;
	uint32_t pad;
};

struct zil_agp_buffer {
	uint64_t size;
	uint64_t handle;
	uint64_t type;
	uint64_t physical;
};

struct zil_agp_binding {
	uint64_t handle;
	uint64_t offset;
};

struct zil_scatter_gather {
	uint64_t size;
	uint64_t handle;
};

ZIL_END_DECLS

/* --- generic request codes ------------------------------------------------ */

#define ZIL_IOCTL_VERSION ZIL_IOWR(0x00, struct zil_version)
#define ZIL_IOCTL_GET_UNIQUE ZIL_IOWR(0x01, struct zil_unique)
#define ZIL_IOCTL_GET_MAGIC ZIL_IOR(0x02, struct zil_auth)
#define ZIL_IOCTL_IRQ_BUSID ZIL_IOWR(0x03, struct zil_irq_busid)
#define ZIL_IOCTL_GET_MAP ZIL_IOWR(0x04, struct zil_map)
#define ZIL_IOCTL_GET_CLIENT ZIL_IOWR(0x05, struct zil_client)
#define ZIL_IOCTL_GET_STATS ZIL_IOR(0x06, struct zil_stats)
#define ZIL_IOCTL_SET_VERSION ZIL_IOWR(0x07, struct zil_set_version)
#define ZIL_IOCTL_GEM_CLOSE ZIL_IOW(0x09, struct zil_gem_close)
#define ZIL_IOCTL_GEM_FLINK ZIL_IOWR(0x0A, struct zil_gem_flink)
#define ZIL_IOCTL_GEM_OPEN ZIL_IOWR(0x0B, struct zil_gem_open)
#define ZIL_IOCTL_GET_CAP ZIL_IOWR(0x0C, struct zil_get_cap)
#define ZIL_IOCTL_SET_CLIENT_CAP ZIL_IOW(0x0D, struct zil_set_client_cap)

#define ZIL_IOCTL_SET_UNIQUE ZIL_IOW(0x10, struct zil_unique)
#define ZIL_IOCTL_AUTH_MAGIC ZIL_IOW(0x11, struct zil_auth)
#define ZIL_IOCTL_CONTROL ZIL_IOW(0x14, struct zil_control)
#define ZIL_IOCTL_ADD_MAP ZIL_IOWR(0x15, struct zil_map)
#define ZIL_IOCTL_ADD_BUFS ZIL_IOWR(0x16, struct zil_buf_desc)
#define ZIL_IOCTL_MARK_BUFS ZIL_IOW(0x17, struct zil_buf_desc)
#define ZIL_IOCTL_INFO_BUFS ZIL_IOWR(0x18, struct zil_buf_info)
#define ZIL_IOCTL_MAP_BUFS ZIL_IOWR(0x19, struct zil_buf_map)
#define ZIL_IOCTL_FREE_BUFS ZIL_IOW(0x1A, struct zil_buf_free)
#define ZIL_IOCTL_RM_MAP ZIL_IOW(0x1B, struct zil_map)
#define ZIL_IOCTL_SET_SAREA_CTX ZIL_IOW(0x1C, struct zil_ctx_priv_map)
#define ZIL_IOCTL_GET_SAREA_CTX ZIL_IOWR(0x1D, struct zil_ctx_priv_map)
#define ZIL_IOCTL_SET_MASTER ZIL_IO(0x1E)
#define ZIL_IOCTL_DROP_MASTER ZIL_IO(0x1F)

#define ZIL_IOCTL_ADD_CTX ZIL_IOWR(0x20, struct zil_ctx)
#define ZIL_IOCTL_RM_CTX ZIL_IOWR(0x21, struct zil_ctx)
#define ZIL_IOCTL_MOD_CTX ZIL_IOW(0x22, struct zil_ctx)
#define ZIL_IOCTL_GET_CTX ZIL_IOWR(0x23, struct zil_ctx)
#define ZIL_IOCTL_SWITCH_CTX ZIL_IOW(0x24, struct zil_ctx)
#define ZIL_IOCTL_RES_CTX ZIL_IOWR(0x26, struct zil_ctx_res)
#define ZIL_IOCTL_ADD_DRAW ZIL_IOWR(0x27, struct zil_draw)
#define ZIL_IOCTL_RM_DRAW ZIL_IOWR(0x28, struct zil_draw)
#define ZIL_IOCTL_DMA ZIL_IOWR(0x29, struct zil_dma)
#define ZIL_IOCTL_LOCK ZIL_IOW(0x2A, struct zil_lock)
#define ZIL_IOCTL_UNLOCK ZIL_IOW(0x2B, struct zil_lock)
#define ZIL_IOCTL_FINISH ZIL_IOW(0x2C, struct zil_lock)
#define ZIL_IOCTL_PRIME_HANDLE_TO_FD ZIL_IOWR(0x2D, struct zil_prime_handle)
#define ZIL_IOCTL_PRIME_FD_TO_HANDLE ZIL_IOWR(0x2E, struct zil_prime_handle)

#define ZIL_IOCTL_AGP_ACQUIRE ZIL_IO(0x30)
#define ZIL_IOCTL_AGP_RELEASE ZIL_IO(0x31)
#define ZIL_IOCTL_AGP_ENABLE ZIL_IOW(0x32, struct zil_agp_mode)
#define ZIL_IOCTL_AGP_INFO ZIL_IOR(0x33, struct zil_agp_info)
#define ZIL_IOCTL_AGP_ALLOC ZIL_IOWR(0x34, struct zil_agp_buffer)
#define ZIL_IOCTL_AGP_FREE ZIL_IOW(0x35, struct zil_agp_buffer)
#define ZIL_IOCTL_AGP_BIND ZIL_IOW(0x36, struct zil_agp_binding)
#define ZIL_IOCTL_AGP_UNBIND ZIL_IOW(0x37, struct zil_agp_binding)
#define ZIL_IOCTL_SG_ALLOC ZIL_IOWR(0x38, struct zil_scatter_gather)
#define ZIL_IOCTL_SG_FREE ZIL_IOW(0x39, struct zil_scatter_gather)
#define ZIL_IOCTL_WAIT_VBLANK ZIL_IOWR(0x3A, struct zil_wait_vblank)
#define ZIL_IOCTL_CRTC_GET_SEQUENCE ZIL_IOWR(0x3B, struct zil_crtc_get_sequence)
#define ZIL_IOCTL_CRTC_QUEUE_SEQUENCE ZIL_IOWR(0x3C, struct zil_crtc_queue_sequence)
#define ZIL_IOCTL_UPDATE_DRAW ZIL_IOW(0x3F, struct zil_update_draw)

#define ZIL_IOCTL_SYNCOBJ_CREATE ZIL_IOWR(0xBF, struct zil_syncobj_create)
#define ZIL_IOCTL_SYNCOBJ_DESTROY ZIL_IOWR(0xC0, struct zil_syncobj_destroy)
#define ZIL_IOCTL_SYNCOBJ_HANDLE_TO_FD ZIL_IOWR(0xC1, struct zil_syncobj_handle)
#define ZIL_IOCTL_SYNCOBJ_FD_TO_HANDLE ZIL_IOWR(0xC2, struct zil_syncobj_handle)
#define ZIL_IOCTL_SYNCOBJ_WAIT ZIL_IOWR(0xC3, struct zil_syncobj_wait)
#define ZIL_IOCTL_SYNCOBJ_RESET ZIL_IOWR(0xC4, struct zil_syncobj_array)
#define ZIL_IOCTL_SYNCOBJ_SIGNAL ZIL_IOWR(0xC5, struct zil_syncobj_array)
#define ZIL_IOCTL_SYNCOBJ_TIMELINE_WAIT ZIL_IOWR(0xCA, struct zil_syncobj_timeline_wait)
#define ZIL_IOCTL_SYNCOBJ_QUERY ZIL_IOWR(0xCB, struct zil_syncobj_timeline_array)
#define ZIL_IOCTL_SYNCOBJ_TRANSFER ZIL_IOWR(0xCC, struct zil_syncobj_transfer)
#define ZIL_IOCTL_SYNCOBJ_TIMELINE_SIGNAL ZIL_IOWR(0xCD, struct zil_syncobj_timeline_array)
#define ZIL_IOCTL_SYNCOBJ_EVENTFD ZIL_IOWR(0xCF, struct zil_syncobj_eventfd)

#endif /* ZIL_IOCTL_H */
