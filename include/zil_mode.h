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
	uint64_t fb_id_ptr;
	uint64_t crtc_id_ptr;
	uint64_t connector_id_ptr;
	uint64_t encoder_id_ptr;
	uint32_t count_fbs;
	uint32_t count_crtcs;
	uint32_t count_connectors;
	uint32_t count_encoders;
	uint32_t min_width;
	uint32_t max_width;
	uint32_t min_height;
	uint32_t max_height;
};

struct zil_mode_crtc {
	uint64_t set_connectors_ptr;
	uint32_t count_connectors;
	uint32_t crtc_id;
	uint32_t fb_id;
	uint32_t x;
	uint32_t y;
	uint32_t gamma_size;
	uint32_t mode_valid;
	struct zil_mode_modeinfo mode;
};

struct zil_mode_cursor {
	uint32_t flags;
	uint32_t crtc_id;
	int32_t x;
	int32_t y;
	uint32_t width;
	uint32_t height;
	uint32_t handle;
};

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

struct zil_mode_fb_cmd2 {
	uint32_t fb_id;
	uint32_t width;
	uint32_t height;
	uint32_t pixel_format;
	uint32_t flags;
	uint32_t handles[4];
	uint32_t pitches[4];
	uint32_t offsets[4];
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
	uint32_t src_h;
	uint32_t src_w;
};

struct zil_mode_closefb {
	uint32_t fb_id;
	uint32_t pad;
};

struct zil_mode_get_property {
	uint64_t values_ptr;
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
	uint32_t height;
	uint32_t width;
	uint32_t bpp;
	uint32_t flags;
	uint32_t handle;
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

typedef struct zilModeAtomicRequest {
	uint32_t cursor;
	uint32_t size_items;
	zilModeAtomicItem *items;
} zilModeAtomicRequest;

/* Lessee ids and leased object ids, one zilMalloc block each (zilFree). */
ZIL_FLEXIBLE_ARRAY_BEGIN
typedef struct zilModeLesseeList {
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
	int version;
	void (*vblank_handler)(int fd, unsigned int sequence, unsigned int tv_sec,
	                       unsigned int tv_usec, void *user_data);
	void (*page_flip_handler)(int fd, unsigned int sequence, unsigned int tv_sec,
	                          unsigned int tv_usec, void *user_data);
	void (*page_flip_handler2)(int fd, unsigned int sequence, unsigned int tv_sec,
	                           unsigned int tv_usec, unsigned int crtc_id, void *user_data);
	void (*sequence_handler)(int fd, uint64_t sequence, uint64_t ns, uint64_t user_data);
} zilEventContext;

/* ---- mode objects ---- */

ZIL_EXPORT zilModeResources *zilModeGetResources(int fd);
ZIL_EXPORT void zilModeFreeResources(zilModeResources *res);

ZIL_EXPORT zilModeEncoder *zilModeGetEncoder(int fd, uint32_t encoder_id);
ZIL_EXPORT void zilModeFreeEncoder(zilModeEncoder *enc);

ZIL_EXPORT zilModeConnector *zilModeGetConnector(int fd, uint32_t connector_id);
ZIL_EXPORT zilModeConnector *zilModeGetConnectorCurrent(int fd, uint32_t connector_id);
ZIL_EXPORT void zilModeFreeConnector(zilModeConnector *conn);
ZIL_EXPORT uint32_t zilModeConnectorGetPossibleCrtcs(int fd, const zilModeConnector *conn);
ZIL_EXPORT const char *zilModeGetConnectorTypeName(uint32_t type);

ZIL_EXPORT zilModePlaneResources *zilModeGetPlaneResources(int fd);
ZIL_EXPORT void zilModeFreePlaneResources(zilModePlaneResources *res);
ZIL_EXPORT zilModePlane *zilModeGetPlane(int fd, uint32_t plane_id);
ZIL_EXPORT void zilModeFreePlane(zilModePlane *plane);

ZIL_EXPORT void zilModeFreeModeInfo(zilModeModeInfo *mode);

ZIL_EXPORT int zilModeAddFB(int fd, uint32_t width, uint32_t height, uint8_t depth, uint8_t bpp,
                            uint32_t pitch, uint32_t bo_handle, uint32_t *buf_id);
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
ZIL_EXPORT int zilModeDirtyFB(int fd, uint32_t fb_id, zilModeClip *clips, uint32_t num_clips);

ZIL_EXPORT zilModeCrtc *zilModeGetCrtc(int fd, uint32_t crtc_id);
ZIL_EXPORT void zilModeFreeCrtc(zilModeCrtc *crtc);
ZIL_EXPORT int zilModeSetCrtc(int fd, uint32_t crtc_id, uint32_t buffer_id, uint32_t x, uint32_t y,
                              uint32_t *connectors, int count, const zilModeModeInfo *mode);
ZIL_EXPORT int zilModeSetCursor(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width,
                                uint32_t height);
ZIL_EXPORT int zilModeSetCursor2(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width,
                                 uint32_t height, int32_t hot_x, int32_t hot_y);
ZIL_EXPORT int zilModeMoveCursor(int fd, uint32_t crtc_id, int x, int y);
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
ZIL_EXPORT bool zilModeFormatModifierBlobIterNext(const zilModePropertyBlob *blob,
                                                  zilModeFormatModifierIterator *iter);
ZIL_EXPORT int zilModeCreatePropertyBlob(int fd, const void *data, size_t length, uint32_t *id);
ZIL_EXPORT int zilModeDestroyPropertyBlob(int fd, uint32_t id);

ZIL_EXPORT zilModeObjectProperties *zilModeObjectGetProperties(int fd, uint32_t object_id,
                                                               uint32_t object_type);
ZIL_EXPORT void zilModeFreeObjectProperties(zilModeObjectProperties *props);
ZIL_EXPORT int zilModeObjectSetProperty(int fd, uint32_t object_id, uint32_t object_type,
                                        uint32_t property_id, uint64_t value);
ZIL_EXPORT int zilModeConnectorSetProperty(int fd, uint32_t connector_id, uint32_t property_id,
                                           uint64_t value);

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

ZIL_EXPORT int zilModeCreateLease(int fd, const uint32_t *objects, int num_objects, int flags,
                                  uint32_t *lessee_id);
ZIL_EXPORT zilModeLesseeList *zilModeListLessees(int fd);
ZIL_EXPORT zilModeObjectList *zilModeGetLease(int fd);
ZIL_EXPORT int zilModeRevokeLease(int fd, uint32_t lessee_id);

ZIL_EXPORT int zilModeCreateDumbBuffer(int fd, uint32_t width, uint32_t height, uint32_t bpp,
                                       uint32_t flags, uint32_t *handle, uint32_t *pitch,
                                       uint64_t *size);
ZIL_EXPORT int zilModeMapDumbBuffer(int fd, uint32_t handle, uint64_t *offset);
ZIL_EXPORT int zilModeDestroyDumbBuffer(int fd, uint32_t handle);

ZIL_END_DECLS

/* ---- layout of every record ---- */

ZIL_CHECK_SIZE(struct zil_mode_modeinfo, 68);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, clock, 0);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, hdisplay, 4);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, hsync_start, 6);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, hsync_end, 8);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, htotal, 10);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, hskew, 12);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, vdisplay, 14);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, vsync_start, 16);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, vsync_end, 18);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, vtotal, 20);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, vscan, 22);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, vrefresh, 24);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, flags, 28);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, type, 32);
ZIL_CHECK_OFFSET(struct zil_mode_modeinfo, name, 36);

ZIL_CHECK_SIZE(struct zil_mode_property_enum, 40);
ZIL_CHECK_OFFSET(struct zil_mode_property_enum, value, 0);
ZIL_CHECK_OFFSET(struct zil_mode_property_enum, name, 8);

ZIL_CHECK_SIZE(zilModeClip, 8);
ZIL_CHECK_OFFSET(zilModeClip, x1, 0);
ZIL_CHECK_OFFSET(zilModeClip, y1, 2);
ZIL_CHECK_OFFSET(zilModeClip, x2, 4);
ZIL_CHECK_OFFSET(zilModeClip, y2, 6);

ZIL_CHECK_SIZE(struct zil_mode_get_resources, 64);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, fb_id_ptr, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, crtc_id_ptr, 8);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, connector_id_ptr, 16);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, encoder_id_ptr, 24);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, count_fbs, 32);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, count_crtcs, 36);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, count_connectors, 40);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, count_encoders, 44);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, min_width, 48);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, max_width, 52);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, min_height, 56);
ZIL_CHECK_OFFSET(struct zil_mode_get_resources, max_height, 60);

ZIL_CHECK_SIZE(struct zil_mode_crtc, 104);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, set_connectors_ptr, 0);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, count_connectors, 8);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, crtc_id, 12);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, fb_id, 16);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, x, 20);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, y, 24);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, gamma_size, 28);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, mode_valid, 32);
ZIL_CHECK_OFFSET(struct zil_mode_crtc, mode, 36);

ZIL_CHECK_SIZE(struct zil_mode_cursor, 28);
ZIL_CHECK_OFFSET(struct zil_mode_cursor, flags, 0);
ZIL_CHECK_OFFSET(struct zil_mode_cursor, crtc_id, 4);
ZIL_CHECK_OFFSET(struct zil_mode_cursor, x, 8);
ZIL_CHECK_OFFSET(struct zil_mode_cursor, y, 12);
ZIL_CHECK_OFFSET(struct zil_mode_cursor, width, 16);
ZIL_CHECK_OFFSET(struct zil_mode_cursor, height, 20);
ZIL_CHECK_OFFSET(struct zil_mode_cursor, handle, 24);

ZIL_CHECK_SIZE(struct zil_mode_cursor2, 36);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, flags, 0);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, crtc_id, 4);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, x, 8);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, y, 12);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, width, 16);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, height, 20);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, handle, 24);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, hot_x, 28);
ZIL_CHECK_OFFSET(struct zil_mode_cursor2, hot_y, 32);

ZIL_CHECK_SIZE(struct zil_mode_crtc_gamma, 32);
ZIL_CHECK_OFFSET(struct zil_mode_crtc_gamma, crtc_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_crtc_gamma, gamma_size, 4);
ZIL_CHECK_OFFSET(struct zil_mode_crtc_gamma, red, 8);
ZIL_CHECK_OFFSET(struct zil_mode_crtc_gamma, green, 16);
ZIL_CHECK_OFFSET(struct zil_mode_crtc_gamma, blue, 24);

ZIL_CHECK_SIZE(struct zil_mode_get_encoder, 20);
ZIL_CHECK_OFFSET(struct zil_mode_get_encoder, encoder_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_encoder, encoder_type, 4);
ZIL_CHECK_OFFSET(struct zil_mode_get_encoder, crtc_id, 8);
ZIL_CHECK_OFFSET(struct zil_mode_get_encoder, possible_crtcs, 12);
ZIL_CHECK_OFFSET(struct zil_mode_get_encoder, possible_clones, 16);

ZIL_CHECK_SIZE(struct zil_mode_get_connector, 80);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, encoders_ptr, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, modes_ptr, 8);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, props_ptr, 16);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, prop_values_ptr, 24);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, count_modes, 32);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, count_props, 36);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, count_encoders, 40);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, encoder_id, 44);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, connector_id, 48);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, connector_type, 52);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, connector_type_id, 56);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, connection, 60);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, mm_width, 64);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, mm_height, 68);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, subpixel, 72);
ZIL_CHECK_OFFSET(struct zil_mode_get_connector, pad, 76);

ZIL_CHECK_SIZE(struct zil_mode_mode_cmd, 72);
ZIL_CHECK_OFFSET(struct zil_mode_mode_cmd, connector_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_mode_cmd, mode, 4);

ZIL_CHECK_SIZE(struct zil_mode_fb_cmd, 28);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd, fb_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd, width, 4);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd, height, 8);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd, pitch, 12);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd, bpp, 16);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd, depth, 20);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd, handle, 24);

ZIL_CHECK_SIZE(struct zil_mode_fb_cmd2, 104);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, fb_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, width, 4);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, height, 8);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, pixel_format, 12);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, flags, 16);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, handles, 20);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, pitches, 36);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, offsets, 52);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, pad, 68);
ZIL_CHECK_OFFSET(struct zil_mode_fb_cmd2, modifier, 72);

ZIL_CHECK_SIZE(struct zil_mode_fb_dirty, 24);
ZIL_CHECK_OFFSET(struct zil_mode_fb_dirty, fb_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_fb_dirty, flags, 4);
ZIL_CHECK_OFFSET(struct zil_mode_fb_dirty, color, 8);
ZIL_CHECK_OFFSET(struct zil_mode_fb_dirty, num_clips, 12);
ZIL_CHECK_OFFSET(struct zil_mode_fb_dirty, clips_ptr, 16);

ZIL_CHECK_SIZE(struct zil_mode_page_flip, 24);
ZIL_CHECK_OFFSET(struct zil_mode_page_flip, crtc_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_page_flip, fb_id, 4);
ZIL_CHECK_OFFSET(struct zil_mode_page_flip, flags, 8);
ZIL_CHECK_OFFSET(struct zil_mode_page_flip, target, 12);
ZIL_CHECK_OFFSET(struct zil_mode_page_flip, user_data, 16);

ZIL_CHECK_SIZE(struct zil_mode_get_plane_resources, 16);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane_resources, plane_id_ptr, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane_resources, count_planes, 8);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane_resources, pad, 12);

ZIL_CHECK_SIZE(struct zil_mode_get_plane, 32);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane, plane_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane, crtc_id, 4);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane, fb_id, 8);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane, possible_crtcs, 12);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane, gamma_size, 16);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane, count_format_types, 20);
ZIL_CHECK_OFFSET(struct zil_mode_get_plane, format_type_ptr, 24);

ZIL_CHECK_SIZE(struct zil_mode_set_plane, 48);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, plane_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, crtc_id, 4);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, fb_id, 8);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, flags, 12);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, crtc_x, 16);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, crtc_y, 20);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, crtc_w, 24);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, crtc_h, 28);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, src_x, 32);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, src_y, 36);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, src_h, 40);
ZIL_CHECK_OFFSET(struct zil_mode_set_plane, src_w, 44);

ZIL_CHECK_SIZE(struct zil_mode_closefb, 8);
ZIL_CHECK_OFFSET(struct zil_mode_closefb, fb_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_closefb, pad, 4);

ZIL_CHECK_SIZE(struct zil_mode_get_property, 64);
ZIL_CHECK_OFFSET(struct zil_mode_get_property, values_ptr, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_property, enum_blob_ptr, 8);
ZIL_CHECK_OFFSET(struct zil_mode_get_property, prop_id, 16);
ZIL_CHECK_OFFSET(struct zil_mode_get_property, flags, 20);
ZIL_CHECK_OFFSET(struct zil_mode_get_property, name, 24);
ZIL_CHECK_OFFSET(struct zil_mode_get_property, count_values, 56);
ZIL_CHECK_OFFSET(struct zil_mode_get_property, count_enum_blobs, 60);

ZIL_CHECK_SIZE(struct zil_mode_connector_set_property, 16);
ZIL_CHECK_OFFSET(struct zil_mode_connector_set_property, value, 0);
ZIL_CHECK_OFFSET(struct zil_mode_connector_set_property, prop_id, 8);
ZIL_CHECK_OFFSET(struct zil_mode_connector_set_property, connector_id, 12);

ZIL_CHECK_SIZE(struct zil_mode_get_blob, 16);
ZIL_CHECK_OFFSET(struct zil_mode_get_blob, blob_id, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_blob, length, 4);
ZIL_CHECK_OFFSET(struct zil_mode_get_blob, data, 8);

ZIL_CHECK_SIZE(struct zil_mode_obj_get_properties, 32);
ZIL_CHECK_OFFSET(struct zil_mode_obj_get_properties, props_ptr, 0);
ZIL_CHECK_OFFSET(struct zil_mode_obj_get_properties, prop_values_ptr, 8);
ZIL_CHECK_OFFSET(struct zil_mode_obj_get_properties, count_props, 16);
ZIL_CHECK_OFFSET(struct zil_mode_obj_get_properties, obj_id, 20);
ZIL_CHECK_OFFSET(struct zil_mode_obj_get_properties, obj_type, 24);
ZIL_CHECK_OFFSET(struct zil_mode_obj_get_properties, pad, 28);

ZIL_CHECK_SIZE(struct zil_mode_obj_set_property, 24);
ZIL_CHECK_OFFSET(struct zil_mode_obj_set_property, value, 0);
ZIL_CHECK_OFFSET(struct zil_mode_obj_set_property, prop_id, 8);
ZIL_CHECK_OFFSET(struct zil_mode_obj_set_property, obj_id, 12);
ZIL_CHECK_OFFSET(struct zil_mode_obj_set_property, obj_type, 16);
ZIL_CHECK_OFFSET(struct zil_mode_obj_set_property, pad, 20);

ZIL_CHECK_SIZE(struct zil_mode_atomic, 56);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, flags, 0);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, count_objs, 4);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, objs_ptr, 8);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, count_props_ptr, 16);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, props_ptr, 24);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, prop_values_ptr, 32);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, reserved, 40);
ZIL_CHECK_OFFSET(struct zil_mode_atomic, user_data, 48);

ZIL_CHECK_SIZE(struct zil_mode_create_blob, 16);
ZIL_CHECK_OFFSET(struct zil_mode_create_blob, data, 0);
ZIL_CHECK_OFFSET(struct zil_mode_create_blob, length, 8);
ZIL_CHECK_OFFSET(struct zil_mode_create_blob, blob_id, 12);

ZIL_CHECK_SIZE(struct zil_mode_create_dumb, 32);
ZIL_CHECK_OFFSET(struct zil_mode_create_dumb, height, 0);
ZIL_CHECK_OFFSET(struct zil_mode_create_dumb, width, 4);
ZIL_CHECK_OFFSET(struct zil_mode_create_dumb, bpp, 8);
ZIL_CHECK_OFFSET(struct zil_mode_create_dumb, flags, 12);
ZIL_CHECK_OFFSET(struct zil_mode_create_dumb, handle, 16);
ZIL_CHECK_OFFSET(struct zil_mode_create_dumb, pitch, 20);
ZIL_CHECK_OFFSET(struct zil_mode_create_dumb, size, 24);

ZIL_CHECK_SIZE(struct zil_mode_map_dumb, 16);
ZIL_CHECK_OFFSET(struct zil_mode_map_dumb, handle, 0);
ZIL_CHECK_OFFSET(struct zil_mode_map_dumb, pad, 4);
ZIL_CHECK_OFFSET(struct zil_mode_map_dumb, offset, 8);

ZIL_CHECK_SIZE(struct zil_mode_create_lease, 24);
ZIL_CHECK_OFFSET(struct zil_mode_create_lease, object_ids, 0);
ZIL_CHECK_OFFSET(struct zil_mode_create_lease, object_count, 8);
ZIL_CHECK_OFFSET(struct zil_mode_create_lease, flags, 12);
ZIL_CHECK_OFFSET(struct zil_mode_create_lease, lessee_id, 16);
ZIL_CHECK_OFFSET(struct zil_mode_create_lease, fd, 20);

ZIL_CHECK_SIZE(struct zil_mode_list_lessees, 16);
ZIL_CHECK_OFFSET(struct zil_mode_list_lessees, count_lessees, 0);
ZIL_CHECK_OFFSET(struct zil_mode_list_lessees, pad, 4);
ZIL_CHECK_OFFSET(struct zil_mode_list_lessees, lessees_ptr, 8);

ZIL_CHECK_SIZE(struct zil_mode_get_lease, 16);
ZIL_CHECK_OFFSET(struct zil_mode_get_lease, count_objects, 0);
ZIL_CHECK_OFFSET(struct zil_mode_get_lease, pad, 4);
ZIL_CHECK_OFFSET(struct zil_mode_get_lease, objects_ptr, 8);

ZIL_CHECK_SIZE(struct zil_event, 8);
ZIL_CHECK_OFFSET(struct zil_event, type, 0);
ZIL_CHECK_OFFSET(struct zil_event, length, 4);

ZIL_CHECK_SIZE(struct zil_event_vblank, 32);
ZIL_CHECK_OFFSET(struct zil_event_vblank, base, 0);
ZIL_CHECK_OFFSET(struct zil_event_vblank, user_data, 8);
ZIL_CHECK_OFFSET(struct zil_event_vblank, tv_sec, 16);
ZIL_CHECK_OFFSET(struct zil_event_vblank, tv_usec, 20);
ZIL_CHECK_OFFSET(struct zil_event_vblank, sequence, 24);
ZIL_CHECK_OFFSET(struct zil_event_vblank, crtc_id, 28);

ZIL_CHECK_SIZE(struct zil_event_crtc_sequence, 32);
ZIL_CHECK_OFFSET(struct zil_event_crtc_sequence, base, 0);
ZIL_CHECK_OFFSET(struct zil_event_crtc_sequence, user_data, 8);
ZIL_CHECK_OFFSET(struct zil_event_crtc_sequence, time_ns, 16);
ZIL_CHECK_OFFSET(struct zil_event_crtc_sequence, sequence, 24);

ZIL_CHECK_SIZE(struct zil_format_modifier_blob, 24);
ZIL_CHECK_OFFSET(struct zil_format_modifier_blob, version, 0);
ZIL_CHECK_OFFSET(struct zil_format_modifier_blob, flags, 4);
ZIL_CHECK_OFFSET(struct zil_format_modifier_blob, count_formats, 8);
ZIL_CHECK_OFFSET(struct zil_format_modifier_blob, formats_offset, 12);
ZIL_CHECK_OFFSET(struct zil_format_modifier_blob, count_modifiers, 16);
ZIL_CHECK_OFFSET(struct zil_format_modifier_blob, modifiers_offset, 20);

ZIL_CHECK_SIZE(struct zil_format_modifier, 24);
ZIL_CHECK_OFFSET(struct zil_format_modifier, formats, 0);
ZIL_CHECK_OFFSET(struct zil_format_modifier, offset, 8);
ZIL_CHECK_OFFSET(struct zil_format_modifier, pad, 12);
ZIL_CHECK_OFFSET(struct zil_format_modifier, modifier, 16);

ZIL_CHECK_SIZE(zilModeResources, 80);
ZIL_CHECK_OFFSET(zilModeResources, count_fbs, 0);
ZIL_CHECK_OFFSET(zilModeResources, fbs, 8);
ZIL_CHECK_OFFSET(zilModeResources, count_crtcs, 16);
ZIL_CHECK_OFFSET(zilModeResources, crtcs, 24);
ZIL_CHECK_OFFSET(zilModeResources, count_connectors, 32);
ZIL_CHECK_OFFSET(zilModeResources, connectors, 40);
ZIL_CHECK_OFFSET(zilModeResources, count_encoders, 48);
ZIL_CHECK_OFFSET(zilModeResources, encoders, 56);
ZIL_CHECK_OFFSET(zilModeResources, min_width, 64);
ZIL_CHECK_OFFSET(zilModeResources, max_width, 68);
ZIL_CHECK_OFFSET(zilModeResources, min_height, 72);
ZIL_CHECK_OFFSET(zilModeResources, max_height, 76);

ZIL_CHECK_SIZE(zilModeFB, 28);
ZIL_CHECK_OFFSET(zilModeFB, fb_id, 0);
ZIL_CHECK_OFFSET(zilModeFB, width, 4);
ZIL_CHECK_OFFSET(zilModeFB, height, 8);
ZIL_CHECK_OFFSET(zilModeFB, pitch, 12);
ZIL_CHECK_OFFSET(zilModeFB, bpp, 16);
ZIL_CHECK_OFFSET(zilModeFB, depth, 20);
ZIL_CHECK_OFFSET(zilModeFB, handle, 24);

ZIL_CHECK_SIZE(zilModeFB2, 80);
ZIL_CHECK_OFFSET(zilModeFB2, fb_id, 0);
ZIL_CHECK_OFFSET(zilModeFB2, width, 4);
ZIL_CHECK_OFFSET(zilModeFB2, height, 8);
ZIL_CHECK_OFFSET(zilModeFB2, pixel_format, 12);
ZIL_CHECK_OFFSET(zilModeFB2, modifier, 16);
ZIL_CHECK_OFFSET(zilModeFB2, flags, 24);
ZIL_CHECK_OFFSET(zilModeFB2, handles, 28);
ZIL_CHECK_OFFSET(zilModeFB2, pitches, 44);
ZIL_CHECK_OFFSET(zilModeFB2, offsets, 60);

ZIL_CHECK_SIZE(zilModeCrtc, 100);
ZIL_CHECK_OFFSET(zilModeCrtc, crtc_id, 0);
ZIL_CHECK_OFFSET(zilModeCrtc, buffer_id, 4);
ZIL_CHECK_OFFSET(zilModeCrtc, x, 8);
ZIL_CHECK_OFFSET(zilModeCrtc, y, 12);
ZIL_CHECK_OFFSET(zilModeCrtc, width, 16);
ZIL_CHECK_OFFSET(zilModeCrtc, height, 20);
ZIL_CHECK_OFFSET(zilModeCrtc, mode_valid, 24);
ZIL_CHECK_OFFSET(zilModeCrtc, mode, 28);
ZIL_CHECK_OFFSET(zilModeCrtc, gamma_size, 96);

ZIL_CHECK_SIZE(zilModeEncoder, 20);
ZIL_CHECK_OFFSET(zilModeEncoder, encoder_id, 0);
ZIL_CHECK_OFFSET(zilModeEncoder, encoder_type, 4);
ZIL_CHECK_OFFSET(zilModeEncoder, crtc_id, 8);
ZIL_CHECK_OFFSET(zilModeEncoder, possible_crtcs, 12);
ZIL_CHECK_OFFSET(zilModeEncoder, possible_clones, 16);

ZIL_CHECK_SIZE(zilModeConnector, 88);
ZIL_CHECK_OFFSET(zilModeConnector, connector_id, 0);
ZIL_CHECK_OFFSET(zilModeConnector, encoder_id, 4);
ZIL_CHECK_OFFSET(zilModeConnector, connector_type, 8);
ZIL_CHECK_OFFSET(zilModeConnector, connector_type_id, 12);
ZIL_CHECK_OFFSET(zilModeConnector, connection, 16);
ZIL_CHECK_OFFSET(zilModeConnector, mm_width, 20);
ZIL_CHECK_OFFSET(zilModeConnector, mm_height, 24);
ZIL_CHECK_OFFSET(zilModeConnector, subpixel, 28);
ZIL_CHECK_OFFSET(zilModeConnector, count_modes, 32);
ZIL_CHECK_OFFSET(zilModeConnector, modes, 40);
ZIL_CHECK_OFFSET(zilModeConnector, count_props, 48);
ZIL_CHECK_OFFSET(zilModeConnector, props, 56);
ZIL_CHECK_OFFSET(zilModeConnector, prop_values, 64);
ZIL_CHECK_OFFSET(zilModeConnector, count_encoders, 72);
ZIL_CHECK_OFFSET(zilModeConnector, encoders, 80);

ZIL_CHECK_SIZE(zilModePlane, 56);
ZIL_CHECK_OFFSET(zilModePlane, count_formats, 0);
ZIL_CHECK_OFFSET(zilModePlane, formats, 8);
ZIL_CHECK_OFFSET(zilModePlane, plane_id, 16);
ZIL_CHECK_OFFSET(zilModePlane, crtc_id, 20);
ZIL_CHECK_OFFSET(zilModePlane, fb_id, 24);
ZIL_CHECK_OFFSET(zilModePlane, crtc_x, 28);
ZIL_CHECK_OFFSET(zilModePlane, crtc_y, 32);
ZIL_CHECK_OFFSET(zilModePlane, x, 36);
ZIL_CHECK_OFFSET(zilModePlane, y, 40);
ZIL_CHECK_OFFSET(zilModePlane, possible_crtcs, 44);
ZIL_CHECK_OFFSET(zilModePlane, gamma_size, 48);

ZIL_CHECK_SIZE(zilModePlaneResources, 16);
ZIL_CHECK_OFFSET(zilModePlaneResources, count_planes, 0);
ZIL_CHECK_OFFSET(zilModePlaneResources, planes, 8);

ZIL_CHECK_SIZE(zilModeProperty, 88);
ZIL_CHECK_OFFSET(zilModeProperty, prop_id, 0);
ZIL_CHECK_OFFSET(zilModeProperty, flags, 4);
ZIL_CHECK_OFFSET(zilModeProperty, name, 8);
ZIL_CHECK_OFFSET(zilModeProperty, count_values, 40);
ZIL_CHECK_OFFSET(zilModeProperty, values, 48);
ZIL_CHECK_OFFSET(zilModeProperty, count_enums, 56);
ZIL_CHECK_OFFSET(zilModeProperty, enums, 64);
ZIL_CHECK_OFFSET(zilModeProperty, count_blobs, 72);
ZIL_CHECK_OFFSET(zilModeProperty, blob_ids, 80);

ZIL_CHECK_SIZE(zilModePropertyBlob, 16);
ZIL_CHECK_OFFSET(zilModePropertyBlob, id, 0);
ZIL_CHECK_OFFSET(zilModePropertyBlob, length, 4);
ZIL_CHECK_OFFSET(zilModePropertyBlob, data, 8);

ZIL_CHECK_SIZE(zilModeObjectProperties, 24);
ZIL_CHECK_OFFSET(zilModeObjectProperties, count_props, 0);
ZIL_CHECK_OFFSET(zilModeObjectProperties, props, 8);
ZIL_CHECK_OFFSET(zilModeObjectProperties, prop_values, 16);

ZIL_CHECK_SIZE(zilModeFormatModifierIterator, 24);
ZIL_CHECK_OFFSET(zilModeFormatModifierIterator, fmt_idx, 0);
ZIL_CHECK_OFFSET(zilModeFormatModifierIterator, mod_idx, 4);
ZIL_CHECK_OFFSET(zilModeFormatModifierIterator, fmt, 8);
ZIL_CHECK_OFFSET(zilModeFormatModifierIterator, mod, 16);

ZIL_CHECK_SIZE(zilModeAtomicItem, 24);
ZIL_CHECK_OFFSET(zilModeAtomicItem, object_id, 0);
ZIL_CHECK_OFFSET(zilModeAtomicItem, property_id, 4);
ZIL_CHECK_OFFSET(zilModeAtomicItem, value, 8);
ZIL_CHECK_OFFSET(zilModeAtomicItem, cursor, 16);
ZIL_CHECK_OFFSET(zilModeAtomicItem, pad, 20);

ZIL_CHECK_SIZE(zilModeAtomicRequest, 16);
ZIL_CHECK_OFFSET(zilModeAtomicRequest, cursor, 0);
ZIL_CHECK_OFFSET(zilModeAtomicRequest, size_items, 4);
ZIL_CHECK_OFFSET(zilModeAtomicRequest, items, 8);

ZIL_CHECK_SIZE(zilModeLesseeList, 4);
ZIL_CHECK_OFFSET(zilModeLesseeList, count, 0);
ZIL_CHECK_OFFSET(zilModeLesseeList, lessees, 4);

ZIL_CHECK_SIZE(zilModeObjectList, 4);
ZIL_CHECK_OFFSET(zilModeObjectList, count, 0);
ZIL_CHECK_OFFSET(zilModeObjectList, objects, 4);

ZIL_CHECK_SIZE(zilEventContext, 40);
ZIL_CHECK_OFFSET(zilEventContext, version, 0);
ZIL_CHECK_OFFSET(zilEventContext, vblank_handler, 8);
ZIL_CHECK_OFFSET(zilEventContext, page_flip_handler, 16);
ZIL_CHECK_OFFSET(zilEventContext, page_flip_handler2, 24);
ZIL_CHECK_OFFSET(zilEventContext, sequence_handler, 32);

/* The request codes as separately compiled clients see them. */
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETRESOURCES == 0xC04064A0u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETCRTC == 0xC06864A1u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_SETCRTC == 0xC06864A2u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_CURSOR == 0xC01C64A3u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETGAMMA == 0xC02064A4u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_SETGAMMA == 0xC02064A5u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETENCODER == 0xC01464A6u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETCONNECTOR == 0xC05064A7u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_ATTACHMODE == 0xC04864A8u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_DETACHMODE == 0xC04864A9u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETPROPERTY == 0xC04064AAu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_SETPROPERTY == 0xC01064ABu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETPROPBLOB == 0xC01064ACu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETFB == 0xC01C64ADu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_ADDFB == 0xC01C64AEu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_RMFB == 0xC00464AFu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_PAGE_FLIP == 0xC01864B0u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_DIRTYFB == 0xC01864B1u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_CREATE_DUMB == 0xC02064B2u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_MAP_DUMB == 0xC01064B3u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_DESTROY_DUMB == 0xC00464B4u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETPLANERESOURCES == 0xC01064B5u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETPLANE == 0xC02064B6u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_SETPLANE == 0xC03064B7u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_ADDFB2 == 0xC06864B8u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_OBJ_GETPROPERTIES == 0xC02064B9u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_OBJ_SETPROPERTY == 0xC01864BAu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_CURSOR2 == 0xC02464BBu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_ATOMIC == 0xC03864BCu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_CREATEPROPBLOB == 0xC01064BDu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_DESTROYPROPBLOB == 0xC00464BEu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_CREATE_LEASE == 0xC01864C6u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_LIST_LESSEES == 0xC01064C7u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GET_LEASE == 0xC01064C8u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_REVOKE_LEASE == 0xC00464C9u);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_GETFB2 == 0xC06864CEu);
ZIL_CHECK_LAYOUT(ZIL_IOCTL_MODE_CLOSEFB == 0xC00864D0u);

#endif /* ZIL_MODE_H */
