/*
 * i915 device commands: command numbers, full request codes and the
 * argument records.
 *
 * A device command travels as request number ZIL_COMMAND_BASE + command
 * number. ZIL_I915_<NAME> is the command number (as zilCommand* and the
 * backend's dispatcher name it), ZIL_IOCTL_I915_<NAME> the full request code.
 * Records are little-endian and laid out byte for byte as below; every
 * layout is checked at compile time by the header tests. Caller addresses
 * travel as u64.
 */
#ifndef ZIL_I915_H
#define ZIL_I915_H

#include <stddef.h>
#include <stdint.h>

#include "zil_export.h"
#include "zil_ioctl.h"

/* First request number of the device commands. */
#define ZIL_COMMAND_BASE 0x40

/* --- command numbers -------------------------------------------------- */

#define ZIL_I915_GETPARAM 0x06
/* ZIL_I915_IOC adds ZIL_COMMAND_BASE to these numbers, so the low byte of a full code differs from
   the value here. GEM_BUSY is 0x17 + 0x40 = 0x57; with its 8-byte read-write record the code
   becomes 0xC0086457. */
#define ZIL_I915_GEM_BUSY 0x17
#define ZIL_I915_GEM_CREATE 0x1b
#define ZIL_I915_GEM_MMAP 0x1e
#define ZIL_I915_GEM_SET_DOMAIN 0x1f
#define ZIL_I915_GEM_SW_FINISH 0x20
#define ZIL_I915_GEM_SET_TILING 0x21
#define ZIL_I915_GEM_GET_APERTURE 0x23
#define ZIL_I915_GEM_MMAP_OFFSET 0x24
/* An alias, not a second command: both names are 0x24, so a switch that lists both as cases does
   not compile. */
#define ZIL_I915_GEM_MMAP_GTT ZIL_I915_GEM_MMAP_OFFSET
#define ZIL_I915_GEM_MADVISE 0x26
#define ZIL_I915_GEM_EXECBUFFER2 0x29
#define ZIL_I915_GEM_WAIT 0x2c
#define ZIL_I915_GEM_CONTEXT_CREATE 0x2d
#define ZIL_I915_GEM_CONTEXT_DESTROY 0x2e
#define ZIL_I915_GEM_SET_CACHING 0x2f
#define ZIL_I915_GEM_CONTEXT_GETPARAM 0x34
#define ZIL_I915_GEM_CONTEXT_SETPARAM 0x35
/* Command numbers must stay at or below 0x5F for ZIL_IOC_IS_COMMAND to recognise the request: 0x39
   + 0x40 = 0x79 lies inside 0x40 to 0x9F, while 0x60 would give 0xA0. */
#define ZIL_I915_QUERY 0x39

ZIL_BEGIN_DECLS

/* --- device parameters ------------------------------------------------ */

struct zil_i915_getparam {
	int32_t param;
	/* Keeps value at offset 8 even on ABIs that align a 64-bit integer to 4 bytes, such as 32-bit
	   x86. */
	uint32_t pad;
	uint64_t value; /* address of the int32_t that receives the answer */
};

/* Parameter numbers of zil_i915_getparam. */
#define ZIL_I915_PARAM_CHIPSET_ID 4
#define ZIL_I915_PARAM_HAS_EXECBUF2 9
#define ZIL_I915_PARAM_HAS_BSD 10
#define ZIL_I915_PARAM_HAS_BLT 11
#define ZIL_I915_PARAM_HAS_RELAXED_FENCING 12
#define ZIL_I915_PARAM_HAS_RELAXED_DELTA 15
#define ZIL_I915_PARAM_HAS_LLC 17
#define ZIL_I915_PARAM_HAS_WAIT_TIMEOUT 19
#define ZIL_I915_PARAM_HAS_VEBOX 22
#define ZIL_I915_PARAM_REVISION 32
#define ZIL_I915_PARAM_SUBSLICE_TOTAL 33
#define ZIL_I915_PARAM_EU_TOTAL 34
#define ZIL_I915_PARAM_HAS_RESOURCE_STREAMER 36
#define ZIL_I915_PARAM_MMAP_GTT_VERSION 40
/* Like every getparam answer, the mask arrives through an int32_t. Convert it to unsigned before
   shifting, since a set bit 31 makes it negative. */
#define ZIL_I915_PARAM_SLICE_MASK 46
#define ZIL_I915_PARAM_SUBSLICE_MASK 47
#define ZIL_I915_PARAM_HAS_CONTEXT_ISOLATION 50
#define ZIL_I915_PARAM_CS_TIMESTAMP_FREQUENCY 51
#define ZIL_I915_PARAM_PERF_REVISION 54
#define ZIL_I915_PARAM_HAS_USERPTR_PROBE 56
#define ZIL_I915_PARAM_PXP_STATUS 58

/* The direction is read only, so the caller has nothing to fill in; the 16-byte record gives the
   code 0x40106463. */
struct zil_i915_gem_get_aperture {
	uint64_t aper_size;
	uint64_t aper_available_size;
};

/* The request is nested: this record points to an array of items, and each item points through
   data_ptr to its own data. The size in the request code covers only these 16 bytes, neither the
   items nor their data. */
struct zil_i915_query {
	uint32_t num_items;
	uint32_t flags;
	uint64_t items_ptr; /* address of num_items zil_i915_query_item */
};

/* Goes into query_id of an item; the data at data_ptr then begins with
   zil_i915_query_topology_info. */
#define ZIL_I915_QUERY_TOPOLOGY_INFO 1

struct zil_i915_query_item {
	uint64_t query_id;
	int32_t length;
	uint32_t flags;
	uint64_t data_ptr;
};

/*
 * Header of the topology answer. The mask bytes follow it: the slice mask
 * at offset 16, the subslice masks from 16 + subslice_offset and the EU
 * masks from 16 + eu_offset.
 */
struct zil_i915_query_topology_info {
	/* Eight 16-bit fields make the header exactly 16 bytes, which is where the slice mask starts.
	   Another field here would shift all the masks. */
	uint16_t flags;
	uint16_t max_slices;
	uint16_t max_subslices;
	uint16_t max_eus_per_subslice;
	/* Counted from the end of the header, not from its start: a value of 1 puts the subslice masks
	   at byte 17 of the answer. eu_offset counts the same way. */
	uint16_t subslice_offset;
	uint16_t subslice_stride;
	uint16_t eu_offset;
	uint16_t eu_stride;
};

/* --- buffer objects --------------------------------------------------- */

struct zil_i915_gem_create {
	/* The call overwrites the requested size, so set it again before reusing the record for
	   another buffer. */
	uint64_t size; /* in: bytes wanted; out: bytes allocated */
	uint32_t handle;
	/* The record size is part of the request code. Without this field, an ABI with 4-byte
	   alignment of 64-bit integers would yield 12 bytes and the code 0xC00C645B instead of
	   0xC010645B. */
	uint32_t pad;
};

struct zil_i915_gem_set_tiling {
	uint32_t handle;
	uint32_t tiling_mode;
	uint32_t stride;
	uint32_t swizzle_mode;
};

struct zil_i915_gem_madvise {
	uint32_t handle;
	uint32_t madv;
	uint32_t retained;
};

/* Sent with the write direction, so neither field is read back after the call. */
struct zil_i915_gem_caching {
	uint32_t handle;
	uint32_t caching;
};

/* --- CPU mapping ------------------------------------------------------ */

struct zil_i915_gem_mmap {
	uint32_t handle;
	uint32_t pad;
	uint64_t offset;
	uint64_t size;
	uint64_t addr_ptr; /* out: local address of the buffer's first byte */
	uint64_t flags;
};

struct zil_i915_gem_set_domain {
	uint32_t handle;
	uint32_t read_domains;
	uint32_t write_domain;
};

struct zil_i915_gem_sw_finish {
	uint32_t handle;
};

/* Unlike zil_i915_gem_mmap, this record has no field for a local address or a length. Its 32 bytes
   give the code 0xC0206464, where the first 0x64 is the type letter and the second is request
   number 0x40 + 0x24. */
struct zil_i915_gem_mmap_offset {
	uint32_t handle;
	uint32_t pad;
	uint64_t offset;
	uint64_t flags;
	uint64_t extensions;
};

/* --- execution -------------------------------------------------------- */

/* flags of zil_i915_gem_execbuffer2 */
#define ZIL_I915_EXEC_NO_RELOC (1u << 11)
/* The flag constants are 32 bits wide but the flags field has 64. Setting a bit works directly; to
   clear one, widen the constant before inverting it, because ~ZIL_I915_EXEC_NO_RELOC is 0xFFFFF7FF
   and would also clear the upper half of the field. */
#define ZIL_I915_EXEC_BATCH_FIRST (1u << 18)

/* The six 32-bit fields form three pairs, so cliprects_ptr falls at offset 32 and the record takes
   64 bytes without padding. Adding or removing a single one would disturb that layout. */
struct zil_i915_gem_execbuffer2 {
	uint64_t buffers_ptr; /* address of buffer_count zil_i915_gem_exec_object2 */
	uint32_t buffer_count;
	uint32_t batch_start_offset;
	uint32_t batch_len;
	uint32_t DR1;
	uint32_t DR4;
	uint32_t num_cliprects;
	uint64_t cliprects_ptr;
	uint64_t flags;
	/* Takes the 32-bit ctx_id from zil_i915_gem_context_create, widened to 64 bits. */
	uint64_t rsvd1; /* context id */
	uint64_t rsvd2;
};

/* One element of the array at buffers_ptr. Each takes 56 bytes, so the second starts at byte 56
   and buffer_count elements need 56 times that many bytes. */
struct zil_i915_gem_exec_object2 {
	uint32_t handle;
	uint32_t relocation_count;
	uint64_t relocs_ptr;
	uint64_t alignment;
	uint64_t offset; /* GPU virtual address of the buffer in the context */
	uint64_t flags;
	uint64_t rsvd1;
	uint64_t rsvd2;
};

struct zil_i915_gem_busy {
	uint32_t handle;
	uint32_t busy;
};

/* The code is read-write, so set timeout_ns again before reusing the record rather than relying on
   its earlier value. */
struct zil_i915_gem_wait {
	uint32_t bo_handle;
	uint32_t flags;
	int64_t timeout_ns;
};

/* --- contexts --------------------------------------------------------- */

struct zil_i915_gem_context_create {
	/* This id names the context in the destroy and parameter records and in rsvd1 of
	   zil_i915_gem_execbuffer2. */
	uint32_t ctx_id; /* out */
	uint32_t pad;
};

/* Same layout as the create record but write only, so the codes differ in direction as well as
   number: 0xC008646D creates, 0x8008646E destroys. */
struct zil_i915_gem_context_destroy {
	uint32_t ctx_id;
	uint32_t pad;
};

/* Shared by two commands: GETPARAM is read-write (0xC0186474), SETPARAM write only (0x80186475). */
struct zil_i915_gem_context_param {
	uint32_t ctx_id;
	uint32_t size;
	uint64_t param;
	uint64_t value;
};

/* Parameter numbers of zil_i915_gem_context_param. */
#define ZIL_I915_CONTEXT_PARAM_GTT_SIZE 0x3
#define ZIL_I915_CONTEXT_PARAM_PRIORITY 0x6
#define ZIL_I915_CONTEXT_PARAM_SSEU 0x7
#define ZIL_I915_CONTEXT_PARAM_RECOVERABLE 0x8
/* These numbers are separate from the ZIL_I915_PARAM_ ones and can coincide: 9 is also
   ZIL_I915_PARAM_HAS_EXECBUF2. The compiler does not notice a mix-up. */
#define ZIL_I915_CONTEXT_PARAM_VM 0x9

/* The macros below declare nothing and need no C linkage. Their sizeof is evaluated where a code
   is used, so changing a record also changes its request code. Pass ZIL_I915_IOC a command number:
   a request number such as 0x57 would become 0x97, which still counts as a device command. */
ZIL_END_DECLS

/* --- full request codes ----------------------------------------------- */

#define ZIL_I915_IOC(dir, name, type) ZIL_IOC(dir, ZIL_COMMAND_BASE + (name), sizeof(type))

#define ZIL_IOCTL_I915_GETPARAM                                                                    \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GETPARAM, struct zil_i915_getparam)
#define ZIL_IOCTL_I915_GEM_BUSY                                                                    \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_BUSY, struct zil_i915_gem_busy)
#define ZIL_IOCTL_I915_GEM_CREATE                                                                  \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_CREATE, struct zil_i915_gem_create)
#define ZIL_IOCTL_I915_GEM_MMAP                                                                    \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_MMAP, struct zil_i915_gem_mmap)
#define ZIL_IOCTL_I915_GEM_SET_DOMAIN                                                              \
	ZIL_I915_IOC(ZIL_IOC_WRITE, ZIL_I915_GEM_SET_DOMAIN, struct zil_i915_gem_set_domain)
#define ZIL_IOCTL_I915_GEM_SW_FINISH                                                               \
	ZIL_I915_IOC(ZIL_IOC_WRITE, ZIL_I915_GEM_SW_FINISH, struct zil_i915_gem_sw_finish)
#define ZIL_IOCTL_I915_GEM_SET_TILING                                                              \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_SET_TILING, struct zil_i915_gem_set_tiling)
#define ZIL_IOCTL_I915_GEM_GET_APERTURE                                                            \
	ZIL_I915_IOC(ZIL_IOC_READ, ZIL_I915_GEM_GET_APERTURE, struct zil_i915_gem_get_aperture)
#define ZIL_IOCTL_I915_GEM_MMAP_OFFSET                                                             \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_MMAP_OFFSET, struct zil_i915_gem_mmap_offset)
#define ZIL_IOCTL_I915_GEM_MADVISE                                                                 \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_MADVISE, struct zil_i915_gem_madvise)
#define ZIL_IOCTL_I915_GEM_EXECBUFFER2                                                             \
	ZIL_I915_IOC(ZIL_IOC_WRITE, ZIL_I915_GEM_EXECBUFFER2, struct zil_i915_gem_execbuffer2)
#define ZIL_IOCTL_I915_GEM_WAIT                                                                    \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_WAIT, struct zil_i915_gem_wait)
#define ZIL_IOCTL_I915_GEM_CONTEXT_CREATE                                                          \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_CONTEXT_CREATE,                               \
	             struct zil_i915_gem_context_create)
#define ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY                                                         \
	ZIL_I915_IOC(ZIL_IOC_WRITE, ZIL_I915_GEM_CONTEXT_DESTROY,                                  \
	             struct zil_i915_gem_context_destroy)
#define ZIL_IOCTL_I915_GEM_SET_CACHING                                                             \
	ZIL_I915_IOC(ZIL_IOC_WRITE, ZIL_I915_GEM_SET_CACHING, struct zil_i915_gem_caching)
#define ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM                                                        \
	ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_GEM_CONTEXT_GETPARAM,                             \
	             struct zil_i915_gem_context_param)
#define ZIL_IOCTL_I915_GEM_CONTEXT_SETPARAM                                                        \
	ZIL_I915_IOC(ZIL_IOC_WRITE, ZIL_I915_GEM_CONTEXT_SETPARAM,                                 \
	             struct zil_i915_gem_context_param)
#define ZIL_IOCTL_I915_QUERY ZIL_I915_IOC(ZIL_IOC_READWRITE, ZIL_I915_QUERY, struct zil_i915_query)

#endif /* ZIL_I915_H */
