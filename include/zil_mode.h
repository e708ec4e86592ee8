/*
 * libzil: the mode-setting API. Resource lists, frame buffers, CRTCs with
 * their mode, cursor and gamma ramp, encoders, connectors, planes, page
 * flips, properties and blobs, atomic requests, events, leases and dumb
 * buffers.
 *
 * Every function that talks to the device packs a request record, issues it
 * with zilIoctl on the caller's descriptor and converts the reply. Status
 * functions return 0 or the negated errno; getters return a new record from
 * zilMalloc that the caller releases with its own zilModeFree* function (or a
 * null pointer, errno telling why). The library keeps no state between calls.
 *
 * The request records and the result records are shared with separately
 * compiled clients: their layout is fixed at the byte level.
 */
#ifndef ZIL_MODE_H
#define ZIL_MODE_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "zil_export.h"
#include "zil_ioctl.h"

/* Defines the binary interface between clients, the library and the display device: request codes,
   the records they carry, and the calls built on them. A call's arguments go into a zil_mode_*
   record, the device answers in that record or in arrays it points to, and getters hand the reply
   on as a zilMode* record with native pointers. Ids tie the parts together: the resource list
   yields CRTC, connector and encoder ids for the matching getters and setters. A request code
   includes its record's size, so growing a record also changes the code. Flips and commits carry a
   user_data word that returns in a queued event, which zilHandleEvent passes to a client handler. */
ZIL_BEGIN_DECLS

/* ---- request codes: both directions, the record's size ---- */

#define ZIL_IOCTL_MODE_GETRESOURCES ZIL_IOWR(0xA0, struct zil_mode_get_resources)
#define ZIL_IOCTL_MODE_GETCRTC ZIL_IOWR(0xA1, struct zil_mode_crtc)
#define ZIL_IOCTL_MODE_SETCRTC ZIL_IOWR(0xA2, struct zil_mode_crtc)
#define ZIL_IOCTL_MODE_CURSOR ZIL_IOWR(0xA3, struct zil_mode_cursor)
#define ZIL_IOCTL_MODE_GETGAMMA ZIL_IOWR(0xA4, struct zil_mode_crtc_gamma)
#define ZIL_IOCTL_MODE_SETGAMMA ZIL_IOWR(0xA5, struct zil_mode_crtc_gamma)
#define ZIL_IOCTL_MODE_GETENCODER ZIL_IOWR(0xA6, struct zil_mode_get_encoder)
#define ZIL_IOCTL_MODE_GETCONNECTOR ZIL_IOWR(0xA7, struct zil_mode_get_connector)
#define ZIL_IOCTL_MODE_ATTACHMODE ZIL_IOWR(0xA8, struct zil_mode_mode_cmd)
#define ZIL_IOCTL_MODE_DETACHMODE ZIL_IOWR(0xA9, struct zil_mode_mode_cmd)
#define ZIL_IOCTL_MODE_GETPROPERTY ZIL_IOWR(0xAA, struct zil_mode_get_property)
#define ZIL_IOCTL_MODE_SETPROPERTY ZIL_IOWR(0xAB, struct zil_mode_connector_set_property)
#define ZIL_IOCTL_MODE_GETPROPBLOB ZIL_IOWR(0xAC, struct zil_mode_get_blob)
#define ZIL_IOCTL_MODE_GETFB ZIL_IOWR(0xAD, struct zil_mode_fb_cmd)
#define ZIL_IOCTL_MODE_ADDFB ZIL_IOWR(0xAE, struct zil_mode_fb_cmd)
#define ZIL_IOCTL_MODE_RMFB ZIL_IOWR(0xAF, uint32_t)
#define ZIL_IOCTL_MODE_PAGE_FLIP ZIL_IOWR(0xB0, struct zil_mode_page_flip)
#define ZIL_IOCTL_MODE_DIRTYFB ZIL_IOWR(0xB1, struct zil_mode_fb_dirty)
#define ZIL_IOCTL_MODE_CREATE_DUMB ZIL_IOWR(0xB2, struct zil_mode_create_dumb)
#define ZIL_IOCTL_MODE_MAP_DUMB ZIL_IOWR(0xB3, struct zil_mode_map_dumb)
#define ZIL_IOCTL_MODE_DESTROY_DUMB ZIL_IOWR(0xB4, uint32_t)
#define ZIL_IOCTL_MODE_GETPLANERESOURCES ZIL_IOWR(0xB5, struct zil_mode_get_plane_resources)
#define ZIL_IOCTL_MODE_GETPLANE ZIL_IOWR(0xB6, struct zil_mode_get_plane)
#define ZIL_IOCTL_MODE_SETPLANE ZIL_IOWR(0xB7, struct zil_mode_set_plane)
#define ZIL_IOCTL_MODE_ADDFB2 ZIL_IOWR(0xB8, struct zil_mode_fb_cmd2)
#define ZIL_IOCTL_MODE_OBJ_GETPROPERTIES ZIL_IOWR(0xB9, struct zil_mode_obj_get_properties)
#define ZIL_IOCTL_MODE_OBJ_SETPROPERTY ZIL_IOWR(0xBA, struct zil_mode_obj_set_property)
#define ZIL_IOCTL_MODE_CURSOR2 ZIL_IOWR(0xBB, struct zil_mode_cursor2)
#define ZIL_IOCTL_MODE_ATOMIC ZIL_IOWR(0xBC, struct zil_mode_atomic)
#define ZIL_IOCTL_MODE_CREATEPROPBLOB ZIL_IOWR(0xBD, struct zil_mode_create_blob)
#define ZIL_IOCTL_MODE_DESTROYPROPBLOB ZIL_IOWR(0xBE, uint32_t)
#define ZIL_IOCTL_MODE_CREATE_LEASE ZIL_IOWR(0xC6, struct zil_mode_create_lease)
#define ZIL_IOCTL_MODE_LIST_LESSEES ZIL_IOWR(0xC7, struct zil_mode_list_lessees)
#define ZIL_IOCTL_MODE_GET_LEASE ZIL_IOWR(0xC8, struct zil_mode_get_lease)
#define ZIL_IOCTL_MODE_REVOKE_LEASE ZIL_IOWR(0xC9, uint32_t)
#define ZIL_IOCTL_MODE_GETFB2 ZIL_IOWR(0xCE, struct zil_mode_fb_cmd2)
#define ZIL_IOCTL_MODE_CLOSEFB ZIL_IOWR(0xD0, struct zil_mode_closefb)

/* Property flags the library reads. */
#define ZIL_MODE_PROP_ENUM 0x08u
#define ZIL_MODE_PROP_BLOB 0x10u
#define ZIL_MODE_PROP_BITMASK 0x20u

/* Cursor request flags. */
#define ZIL_MODE_CURSOR_BO 0x01u
#define ZIL_MODE_CURSOR_MOVE 0x02u

/* Event types read from the device descriptor. */
#define ZIL_EVENT_VBLANK 0x01u
#define ZIL_EVENT_FLIP_COMPLETE 0x02u
#define ZIL_EVENT_CRTC_SEQUENCE 0x03u

#define ZIL_MODE_DISPLAY_MODE_LEN 32
#define ZIL_MODE_PROP_NAME_LEN 32

/* ---- records shared by requests and results ---- */

/* A display mode (timings and name), 68 bytes. */
struct zil_mode_modeinfo {
	uint32_t clock;
	uint16_t hdisplay;
	uint16_t hsync_start;
	uint16_t hsync_end;
	uint16_t htotal;
	uint16_t hskew;
	uint16_t vdisplay;
	uint16_t vsync_start;
	uint16_t vsync_end;
	uint16_t vtotal;
	uint16_t vscan;
	/* The ten 16-bit fields above take 20 bytes, so this field starts at offset 24 without
	   padding. One more 16-bit field would shift everything from here on and grow the record from
	   68 to 72 bytes. */
	uint32_t vrefresh;
	uint32_t flags;
	uint32_t type;
	char name[ZIL_MODE_DISPLAY_MODE_LEN];
};
typedef struct zil_mode_modeinfo zilModeModeInfo;

/* A named value of an enum or bitmask property, 40 bytes. */
struct zil_mode_property_enum {
	uint64_t value;
	char name[ZIL_MODE_PROP_NAME_LEN];
};
/* The device's record doubles as the result type, so the enums array of zilModeProperty has the
   same 40-byte stride: three named values take 120 bytes. */
typedef struct zil_mode_property_enum zilModePropertyEnum;

/* A clip rectangle of a dirty frame buffer, passed through to the device. */
typedef struct zilModeClip {
	uint16_t x1;
	uint16_t y1;
	uint16_t x2;
	uint16_t y2;
} zilModeClip;

/* ---- request records ---- */

struct zil_mode_get_resources {
	/* Pointers travel as 64-bit integers, which keeps the layout the same for 32-bit and 64-bit
	   clients. A pointer must be widened through an integer type before it is stored here. */
	uint64_t fb_id_ptr;
	uint64_t crtc_id_ptr;
	uint64_t connector_id_ptr;
	uint64_t encoder_id_ptr;
	/* The request goes both ways, so a count can carry the capacity of its array to the device and
	   bring back the number of objects. Count and pointer must therefore agree before the request
	   is issued. */
	uint32_t count_fbs;
	uint32_t count_crtcs;
	uint32_t count_connectors;
	uint32_t count_encoders;
	uint32_t min_width;
	uint32_t max_width;
	uint32_t min_height;
	uint32_t max_height;
};

/* The get and the set request share this record, so a change for one alters the other. Its size is
   8 + 7 * 4 + 68 = 104 bytes, a multiple of 8, with no hidden padding. */
struct zil_mode_crtc {
	uint64_t set_connectors_ptr;
	uint32_t count_connectors;
	uint32_t crtc_id;
	uint32_t fb_id;
	uint32_t x;
	uint32_t y;
	uint32_t gamma_size;
	/* The mode is embedded and cannot be null, so this separate flag tells whether its contents
	   count. */
	uint32_t mode_valid;
	struct zil_mode_modeinfo mode;
};

/* One request serves both cursor operations: flags tells an image change (ZIL_MODE_CURSOR_BO) from
   a move (ZIL_MODE_CURSOR_MOVE). */
struct zil_mode_cursor {
	uint32_t flags;
	uint32_t crtc_id;
	int32_t x;
	int32_t y;
	uint32_t width;
	uint32_t height;
	uint32_t handle;
};

/* The first seven fields match zil_mode_cursor. The two hotspot fields raise the size from 28 to
   36 bytes, which is why this variant has a request code of its own. */
struct zil_mode_cursor2 {
	uint32_t flags;
	uint32_t crtc_id;
	int32_t x;
	int32_t y;
	uint32_t width;
	uint32_t height;
	uint32_t handle;
	int32_t hot_x;
	int32_t hot_y;
};

struct zil_mode_crtc_gamma {
	uint32_t crtc_id;
	/* One size covers the three ramps, so red, green and blue must point to arrays of equal
	   length. */
	uint32_t gamma_size;
	uint64_t red;
	uint64_t green;
	uint64_t blue;
};

struct zil_mode_get_encoder {
	uint32_t encoder_id;
	uint32_t encoder_type;
	uint32_t crtc_id;
	uint32_t possible_crtcs;
	uint32_t possible_clones;
};

struct zil_mode_get_connector {
	uint64_t encoders_ptr;
	uint64_t modes_ptr;
	uint64_t props_ptr;
	uint64_t prop_values_ptr;
	uint32_t count_modes;
	uint32_t count_props;
	uint32_t count_encoders;
	uint32_t encoder_id;
	uint32_t connector_id;
	uint32_t connector_type;
	uint32_t connector_type_id;
	uint32_t connection;
	uint32_t mm_width;
	uint32_t mm_height;
	uint32_t subpixel;
	/* Brings the twelve 32-bit fields to 48 bytes and the record to 80. Without it the size would
	   be 76 where 64-bit integers align to 4 bytes and 80 where they align to 8, and the request
	   code would differ with it. */
	uint32_t pad;
};

struct zil_mode_mode_cmd {
	uint32_t connector_id;
	struct zil_mode_modeinfo mode;
};

struct zil_mode_fb_cmd {
	uint32_t fb_id;
	uint32_t width;
	uint32_t height;
	uint32_t pitch;
	uint32_t bpp;
	uint32_t depth;
	uint32_t handle;
};

/* Used both to add a frame buffer and to read one back. Index i of handles, pitches, offsets and
   modifier describes the same plane, up to four planes. */
struct zil_mode_fb_cmd2 {
	uint32_t fb_id;
	uint32_t width;
	uint32_t height;
	uint32_t pixel_format;
	uint32_t flags;
	uint32_t handles[4];
	uint32_t pitches[4];
	uint32_t offsets[4];
	/* The fields before this end at offset 68; the pad puts modifier at offset 72 on ABIs with
	   4-byte or 8-byte alignment of 64-bit integers. */
	uint32_t pad;
	uint64_t modifier[4];
};

struct zil_mode_fb_dirty {
	uint32_t fb_id;
	uint32_t flags;
	uint32_t color;
	uint32_t num_clips;
	uint64_t clips_ptr;
};

struct zil_mode_page_flip {
	uint32_t crtc_id;
	uint32_t fb_id;
	uint32_t flags;
	uint32_t target;
	/* An opaque word for the device. It comes back in the user_data of the completion event, so it
	   can hold a client pointer. */
	uint64_t user_data;
};

struct zil_mode_get_plane_resources {
	uint64_t plane_id_ptr;
	uint32_t count_planes;
	uint32_t pad;
};

struct zil_mode_get_plane {
	uint32_t plane_id;
	uint32_t crtc_id;
	uint32_t fb_id;
	uint32_t possible_crtcs;
	uint32_t gamma_size;
	uint32_t count_format_types;
	/* Points to an array of 32-bit format codes with count_format_types entries, which becomes
	   formats in zilModePlane. */
	uint64_t format_type_ptr;
};

struct zil_mode_set_plane {
	uint32_t plane_id;
	uint32_t crtc_id;
	uint32_t fb_id;
	uint32_t flags;
	int32_t crtc_x;
	int32_t crtc_y;
	uint32_t crtc_w;
	uint32_t crtc_h;
	uint32_t src_x;
	uint32_t src_y;
	/* Height comes before width here, while zilModeSetPlane takes src_w before src_h. Fill these
	   two by name; copying in parameter order would swap them. */
	uint32_t src_h;
	uint32_t src_w;
};

struct zil_mode_closefb {
	uint32_t fb_id;
	uint32_t pad;
};

struct zil_mode_get_property {
	uint64_t values_ptr;
	/* One pointer and one count serve two kinds of data: 40-byte named values for enum and bitmask
	   properties, 32-bit blob ids for blob properties. The flags must be known before the array is
	   sized or read, since ten entries take 400 bytes in one case and 40 in the other. */
	uint64_t enum_blob_ptr;
	uint32_t prop_id;
	uint32_t flags;
	char name[ZIL_MODE_PROP_NAME_LEN];
	uint32_t count_values;
	uint32_t count_enum_blobs;
};

struct zil_mode_connector_set_property {
	uint64_t value;
	uint32_t prop_id;
	uint32_t connector_id;
};

/* The id leads and the data pointer comes last, the reverse of zil_mode_create_blob. Both records
   are 16 bytes, so a mix-up would not show in the size. */
struct zil_mode_get_blob {
	uint32_t blob_id;
	uint32_t length;
	uint64_t data;
};

struct zil_mode_obj_get_properties {
	uint64_t props_ptr;
	uint64_t prop_values_ptr;
	uint32_t count_props;
	uint32_t obj_id;
	uint32_t obj_type;
	uint32_t pad;
};

struct zil_mode_obj_set_property {
	uint64_t value;
	uint32_t prop_id;
	uint32_t obj_id;
	uint32_t obj_type;
	uint32_t pad;
};

/* Properties are grouped by object. count_props_ptr holds one number per object, and the property
   and value arrays run on across objects. Two properties on object 31 and one on object 40 give
   count_objs 2, counts {2, 1} and three entries in props and values. The total is not stored, so
   the counts must add up to the length of those two arrays. */
struct zil_mode_atomic {
	uint32_t flags;
	uint32_t count_objs;
	uint64_t objs_ptr;
	uint64_t count_props_ptr;
	uint64_t props_ptr;
	uint64_t prop_values_ptr;
	uint64_t reserved;
	uint64_t user_data;
};

struct zil_mode_create_blob {
	uint64_t data;
	uint32_t length;
	uint32_t blob_id;
};

struct zil_mode_create_dumb {
	/* Height precedes width, unlike the parameters of zilModeCreateDumbBuffer. */
	uint32_t height;
	uint32_t width;
	uint32_t bpp;
	uint32_t flags;
	uint32_t handle;
	/* The device chooses the bytes per row and may exceed the bare minimum. A 1920 x 1080 buffer
	   at 32 bits per pixel needs at least 1920 * 4 = 7680 bytes a row and 7680 * 1080 = 8294400 in
	   total, but row addresses must be computed from the returned pitch. */
	uint32_t pitch;
	uint64_t size;
};

struct zil_mode_map_dumb {
	uint32_t handle;
	uint32_t pad;
	uint64_t offset;
};

struct zil_mode_create_lease {
	uint64_t object_ids;
	uint32_t object_count;
	uint32_t flags;
	uint32_t lessee_id;
	uint32_t fd;
};

struct zil_mode_list_lessees {
	uint32_t count_lessees;
	uint32_t pad;
	uint64_t lessees_ptr;
};

struct zil_mode_get_lease {
	uint32_t count_objects;
	uint32_t pad;
	uint64_t objects_ptr;
};

/* ---- events as the device queues them on its descriptor ---- */

struct zil_event {
	/* The 8-byte header opens both event records below, so a reader can check the type before it
	   picks a record to view the bytes as. */
	uint32_t type;
	uint32_t length;
};

/* Vertical blank and flip complete. */
struct zil_event_vblank {
	struct zil_event base;
	uint64_t user_data;
	uint32_t tv_sec;
	uint32_t tv_usec;
	uint32_t sequence;
	uint32_t crtc_id;
};

/* Has the same 32 bytes as zil_event_vblank, so length cannot tell the two apart; type must. It
   differs by a signed nanosecond time and a 64-bit sequence in place of the split 32-bit values. */
struct zil_event_crtc_sequence {
	struct zil_event base;
	uint64_t user_data;
	int64_t time_ns;
	uint64_t sequence;
};

/* ---- format-modifier table held in a property blob ---- */

struct zil_format_modifier_blob {
	uint32_t version;
	uint32_t flags;
	uint32_t count_formats;
	uint32_t formats_offset;
	uint32_t count_modifiers;
	uint32_t modifiers_offset;
};

/* The pad keeps modifier at offset 16 and the stride at 24 bytes. Entry i therefore starts at
   modifiers_offset + i * 24 from the start of the blob. */
struct zil_format_modifier {
	uint64_t formats;
	uint32_t offset;
	uint32_t pad;
	uint64_t modifier;
};

/* ---- result and caller records ---- */

typedef struct zilModeResources {
	int count_fbs;
	uint32_t *fbs;
	int count_crtcs;
	uint32_t *crtcs;
	int count_connectors;
	uint32_t *connectors;
	int count_encoders;
	uint32_t *encoders;
	uint32_t min_width;
	uint32_t max_width;
	uint32_t min_height;
	uint32_t max_height;
} zilModeResources;

typedef struct zilModeFB {
	uint32_t fb_id;
	uint32_t width;
	uint32_t height;
	uint32_t pitch;
	uint32_t bpp;
	uint32_t depth;
	uint32_t handle;
} zilModeFB;

typedef struct zilModeFB2 {
	uint32_t fb_id;
	uint32_t width;
	uint32_t height;
	uint32_t pixel_format;
	/* A single modifier stands for the whole buffer, although zil_mode_fb_cmd2 has a slot for
	   four. Its place ahead of flags also makes this layout differ from the request record, so the
	   two cannot be copied as a block. */
	uint64_t modifier;
	uint32_t flags;
	uint32_t handles[4];
	uint32_t pitches[4];
	uint32_t offsets[4];
} zilModeFB2;

typedef struct zilModeCrtc {
	uint32_t crtc_id;
	uint32_t buffer_id;
	uint32_t x;
	uint32_t y;
	uint32_t width;
	uint32_t height;
	int mode_valid;
	/* Embedded by value, so it lives and dies with the CRTC record and must not be released on its
	   own. */
	zilModeModeInfo mode;
	int gamma_size;
} zilModeCrtc;

typedef struct zilModeEncoder {
	uint32_t encoder_id;
	uint32_t encoder_type;
	uint32_t crtc_id;
	uint32_t possible_crtcs;
	uint32_t possible_clones;
} zilModeEncoder;

typedef struct zilModeConnector {
	uint32_t connector_id;
	uint32_t encoder_id;
	uint32_t connector_type;
	uint32_t connector_type_id;
	uint32_t connection;
	uint32_t mm_width;
	uint32_t mm_height;
	uint32_t subpixel;
	int count_modes;
	zilModeModeInfo *modes;
	/* One count covers both props and prop_values: props[i] is the property id and prop_values[i]
	   its value. */
	int count_props;
	uint32_t *props;
	uint64_t *prop_values;
	int count_encoders;
	uint32_t *encoders;
} zilModeConnector;

typedef struct zilModePlane {
	uint32_t count_formats;
	uint32_t *formats;
	uint32_t plane_id;
	uint32_t crtc_id;
	uint32_t fb_id;
	/* zil_mode_get_plane has no fields for crtc_x, crtc_y, x and y, so the device's reply gives no
	   position for these four. */
	uint32_t crtc_x;
	uint32_t crtc_y;
	uint32_t x;
	uint32_t y;
	uint32_t possible_crtcs;
	uint32_t gamma_size;
} zilModePlane;

typedef struct zilModePlaneResources {
	uint32_t count_planes;
	uint32_t *planes;
} zilModePlaneResources;

typedef struct zilModeProperty {
	uint32_t prop_id;
	uint32_t flags;
	char name[ZIL_MODE_PROP_NAME_LEN];
	int count_values;
	uint64_t *values;
	/* Enums and blob ids have separate counts and arrays here, although the reply has one shared
	   pair. Clients should go by the matching count before they touch either array. */
	int count_enums;
	zilModePropertyEnum *enums;
	int count_blobs;
	uint32_t *blob_ids;
} zilModeProperty;

typedef struct zilModePropertyBlob {
	uint32_t id;
	uint32_t length;
	void *data;
} zilModePropertyBlob;

typedef struct zilModeObjectProperties {
	uint32_t count_props;
	uint32_t *props;
	uint64_t *prop_values;
} zilModeObjectProperties;

/* Walks the (format, modifier) pairs of a format-modifier blob; zero-filled
 * by the caller before the first call. */
typedef struct zilModeFormatModifierIterator {
	uint32_t fmt_idx;
	uint32_t mod_idx;
	uint32_t fmt;
	uint64_t mod;
} zilModeFormatModifierIterator;

/* One (object, property, value) triple of an atomic request. */
typedef struct zilModeAtomicItem {
	uint32_t object_id;
	uint32_t property_id;
	uint64_t value;
	uint32_t cursor;
	uint32_t pad;
} zilModeAtomicItem;

/* Collects triples in client memory; it stores no descriptor, so the device is not involved until
   zilModeAtomicCommit. */
typedef struct zilModeAtomicRequest {
	uint32_t cursor;
	uint32_t size_items;
	zilModeAtomicItem *items;
} zilModeAtomicRequest;

/* Lessee ids and leased object ids, one zilMalloc block each (zilFree). */
ZIL_FLEXIBLE_ARRAY_BEGIN
typedef struct zilModeLesseeList {
	/* The ids follow directly in the same block: three lessees take 4 + 3 * 4 = 16 bytes. An id
	   must not be released separately. */
	uint32_t count;
	uint32_t lessees[];
} zilModeLesseeList;

typedef struct zilModeObjectList {
	uint32_t count;
	uint32_t objects[];
} zilModeObjectList;
ZIL_FLEXIBLE_ARRAY_END

/* The client's event handlers; a handler is read only when version admits
 * it (1: vblank, 2: page flip, 3: page flip with CRTC, 4: CRTC sequence). */
typedef struct zilEventContext {
	/* Guards the pointers that follow. A client built for version 2 may have a record that ends
	   after page_flip_handler, and reading further would run past its memory. New handlers
	   therefore belong at the end, under a higher version. */
	int version;
	void (*vblank_handler)(int fd, unsigned int sequence, unsigned int tv_sec,
	                       unsigned int tv_usec, void *user_data);
	void (*page_flip_handler)(int fd, unsigned int sequence, unsigned int tv_sec,
	                          unsigned int tv_usec, void *user_data);
	/* The CRTC id comes before user_data, so this signature is not interchangeable with
	   page_flip_handler. It suits clients that flip several CRTCs and share one handler. */
	void (*page_flip_handler2)(int fd, unsigned int sequence, unsigned int tv_sec,
	                           unsigned int tv_usec, unsigned int crtc_id, void *user_data);
	/* Takes user_data as a 64-bit integer, not a pointer, and the full 64-bit sequence. The 32-bit
	   sequence of the other handlers wraps after 4294967295. */
	void (*sequence_handler)(int fd, uint64_t sequence, uint64_t ns, uint64_t user_data);
} zilEventContext;

/* ---- mode objects ---- */

ZIL_EXPORT zilModeResources *zilModeGetResources(int fd);
ZIL_EXPORT void zilModeFreeResources(zilModeResources *res);

ZIL_EXPORT zilModeEncoder *zilModeGetEncoder(int fd, uint32_t encoder_id);
ZIL_EXPORT void zilModeFreeEncoder(zilModeEncoder *enc);

ZIL_EXPORT zilModeConnector *zilModeGetConnector(int fd, uint32_t connector_id);
/* Gives the same record type as zilModeGetConnector, and zilModeFreeConnector releases either one. */
ZIL_EXPORT zilModeConnector *zilModeGetConnectorCurrent(int fd, uint32_t connector_id);
ZIL_EXPORT void zilModeFreeConnector(zilModeConnector *conn);
/* Needs the descriptor because a connector record lists encoder ids, while possible_crtcs belongs
   to the encoders. The mask refers to positions in the crtcs array of zilModeResources, not to
   CRTC ids: 5, binary 101, means crtcs[0] and crtcs[2]. */
ZIL_EXPORT uint32_t zilModeConnectorGetPossibleCrtcs(int fd, const zilModeConnector *conn);
ZIL_EXPORT const char *zilModeGetConnectorTypeName(uint32_t type);

ZIL_EXPORT zilModePlaneResources *zilModeGetPlaneResources(int fd);
ZIL_EXPORT void zilModeFreePlaneResources(zilModePlaneResources *res);
ZIL_EXPORT zilModePlane *zilModeGetPlane(int fd, uint32_t plane_id);
ZIL_EXPORT void zilModeFreePlane(zilModePlane *plane);

/* Meant for a mode in a block of its own. The modes of a zilModeConnector are array elements and
   the mode of a zilModeCrtc is embedded; those go with their owner. */
ZIL_EXPORT void zilModeFreeModeInfo(zilModeModeInfo *mode);

/* Depth and bpp are 8 bits wide here but 32 in the request, and a larger argument is cut before
   the call: 256 arrives as 0. The record also lists bpp before depth, the reverse of these
   parameters. */
ZIL_EXPORT int zilModeAddFB(int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bpp,
                            uint32_t pitch, uint32_t bo_handle, uint32_t *buf_id);
/* The [4] is not enforced by the compiler, since array parameters are plain pointers. Pass four
   elements even for a one-plane format, with zeros in the unused slots. */
ZIL_EXPORT int zilModeAddFB2(int fd, uint32_t width, uint32_t height, uint32_t pixel_format,
                             const uint32_t bo_handles[4], const uint32_t pitches[4],
                             const uint32_t offsets[4], uint32_t *buf_id, uint32_t flags);
ZIL_EXPORT int zilModeAddFB2WithModifiers(int fd, uint32_t width, uint32_t height,
                                          uint32_t pixel_format, const uint32_t bo_handles[4],
                                          const uint32_t pitches[4], const uint32_t offsets[4],
                                          const uint64_t modifier[4], uint32_t *buf_id,
                                          uint32_t flags);
ZIL_EXPORT int zilModeRmFB(int fd, uint32_t fb_id);
ZIL_EXPORT int zilModeCloseFB(int fd, uint32_t fb_id);
ZIL_EXPORT zilModeFB *zilModeGetFB(int fd, uint32_t fb_id);
ZIL_EXPORT zilModeFB2 *zilModeGetFB2(int fd, uint32_t fb_id);
ZIL_EXPORT void zilModeFreeFB(zilModeFB *fb);
ZIL_EXPORT void zilModeFreeFB2(zilModeFB2 *fb);
/* Clips are passed through as 8-byte records, so clips must point to num_clips of them. */
ZIL_EXPORT int zilModeDirtyFB(int fd, uint32_t fb_id, zilModeClip *clips, uint32_t num_clips);

ZIL_EXPORT zilModeCrtc *zilModeGetCrtc(int fd, uint32_t crtc_id);
ZIL_EXPORT void zilModeFreeCrtc(zilModeCrtc *crtc);
/* The count is signed here but unsigned in the request, so it must not be negative. It gives the
   number of ids in connectors. */
ZIL_EXPORT int zilModeSetCrtc(int fd, uint32_t crtc_id, uint32_t buffer_id, uint32_t x, uint32_t y,
                              uint32_t *connectors, int count, const zilModeModeInfo *mode);
ZIL_EXPORT int zilModeSetCursor(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width,
                                uint32_t height);
ZIL_EXPORT int zilModeSetCursor2(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width,
                                 uint32_t height, int32_t hot_x, int32_t hot_y);
ZIL_EXPORT int zilModeMoveCursor(int fd, uint32_t crtc_id, int x, int y);
/* The three arrays must have room for size 16-bit entries: a size of 256 means 512 bytes per
   colour. The size normally comes from gamma_size of zilModeGetCrtc. */
ZIL_EXPORT int zilModeCrtcGetGamma(int fd, uint32_t crtc_id, uint32_t size, uint16_t *red,
                                   uint16_t *green, uint16_t *blue);
ZIL_EXPORT int zilModeCrtcSetGamma(int fd, uint32_t crtc_id, uint32_t size, const uint16_t *red,
                                   const uint16_t *green, const uint16_t *blue);

ZIL_EXPORT int zilModeAttachMode(int fd, uint32_t connector_id, const zilModeModeInfo *mode);
ZIL_EXPORT int zilModeDetachMode(int fd, uint32_t connector_id, const zilModeModeInfo *mode);

ZIL_EXPORT int zilModeSetPlane(int fd, uint32_t plane_id, uint32_t crtc_id, uint32_t fb_id,
                               uint32_t flags, int32_t crtc_x, int32_t crtc_y, uint32_t crtc_w,
                               uint32_t crtc_h, uint32_t src_x, uint32_t src_y, uint32_t src_w,
                               uint32_t src_h);
/* Whatever user_data points to must stay alive until the matching event has been handled, because
   the pointer itself comes back to the handler. */
ZIL_EXPORT int zilModePageFlip(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t flags,
                               void *user_data);
ZIL_EXPORT int zilModePageFlipTarget(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t flags,
                                     void *user_data, uint32_t target_vblank);

ZIL_EXPORT int zilIsKMS(int fd);
ZIL_EXPORT int zilCheckModesettingSupported(const char *busid);

/* ---- properties, blobs and atomic requests ---- */

ZIL_EXPORT zilModeProperty *zilModeGetProperty(int fd, uint32_t property_id);
ZIL_EXPORT void zilModeFreeProperty(zilModeProperty *prop);
ZIL_EXPORT zilModePropertyBlob *zilModeGetPropertyBlob(int fd, uint32_t blob_id);
ZIL_EXPORT void zilModeFreePropertyBlob(zilModePropertyBlob *blob);
/* The position lives in iter as indexes into this blob's tables, so pass the same blob on
   successive calls and keep it allocated until the walk ends. */
ZIL_EXPORT bool zilModeFormatModifierBlobIterNext(const zilModePropertyBlob *blob,
                                                  zilModeFormatModifierIterator *iter);
/* The request holds the length in 32 bits, so length must not exceed 4294967295 even where size_t
   is wider. */
ZIL_EXPORT int zilModeCreatePropertyBlob(int fd, const void *data, size_t length, uint32_t *id);
ZIL_EXPORT int zilModeDestroyPropertyBlob(int fd, uint32_t id);

ZIL_EXPORT zilModeObjectProperties *zilModeObjectGetProperties(int fd, uint32_t object_id,
                                                               uint32_t object_type);
ZIL_EXPORT void zilModeFreeObjectProperties(zilModeObjectProperties *props);
ZIL_EXPORT int zilModeObjectSetProperty(int fd, uint32_t object_id, uint32_t object_type,
                                        uint32_t property_id, uint64_t value);
ZIL_EXPORT int zilModeConnectorSetProperty(int fd, uint32_t connector_id, uint32_t property_id,
                                           uint64_t value);

/* The usual order is allocate, add properties, commit, free. An allocated request belongs to the
   caller and is released with zilModeAtomicFree. */
ZIL_EXPORT zilModeAtomicRequest *zilModeAtomicAlloc(void);
ZIL_EXPORT zilModeAtomicRequest *zilModeAtomicDuplicate(const zilModeAtomicRequest *old);
ZIL_EXPORT int zilModeAtomicMerge(zilModeAtomicRequest *base, const zilModeAtomicRequest *augment);
ZIL_EXPORT int zilModeAtomicGetCursor(const zilModeAtomicRequest *req);
ZIL_EXPORT void zilModeAtomicSetCursor(zilModeAtomicRequest *req, int cursor);
ZIL_EXPORT int zilModeAtomicAddProperty(zilModeAtomicRequest *req, uint32_t object_id,
                                        uint32_t property_id, uint64_t value);
ZIL_EXPORT void zilModeAtomicFree(zilModeAtomicRequest *req);
ZIL_EXPORT int zilModeAtomicCommit(int fd, const zilModeAtomicRequest *req, uint32_t flags,
                                   void *user_data);

/* ---- events, leases and dumb buffers ---- */

ZIL_EXPORT int zilHandleEvent(int fd, zilEventContext *ctx);

/* The id stored through lessee_id is the one zilModeListLessees reports and zilModeRevokeLease
   takes. */
ZIL_EXPORT int zilModeCreateLease(int fd, const uint32_t *objects, int num_objects, int flags,
                                  uint32_t *lessee_id);
ZIL_EXPORT zilModeLesseeList *zilModeListLessees(int fd);
/* Takes no lessee id: the descriptor itself determines which lease is described. */
ZIL_EXPORT zilModeObjectList *zilModeGetLease(int fd);
ZIL_EXPORT int zilModeRevokeLease(int fd, uint32_t lessee_id);

ZIL_EXPORT int zilModeCreateDumbBuffer(int fd, uint32_t width, uint32_t height, uint32_t bpp,
                                       uint32_t flags, uint32_t *handle, uint32_t *pitch,
                                       uint64_t *size);
/* Yields an offset, not an address. The client passes it to mmap on the same descriptor, with the
   size that zilModeCreateDumbBuffer reported, to reach the pixels. */
ZIL_EXPORT int zilModeMapDumbBuffer(int fd, uint32_t handle, uint64_t *offset);
ZIL_EXPORT int zilModeDestroyDumbBuffer(int fd, uint32_t handle);

ZIL_END_DECLS

#endif /* ZIL_MODE_H */
