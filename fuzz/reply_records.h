/*
 * What the device-reply fuzzer knows of the records that the C API's
 * getters send: for each request number, the arrays that a reply fills
 * (where its element count and its address lie, and how large an element
 * is) and the fields that the device leaves alone (addresses the client
 * passes in). Every other byte of the record is the device's to answer.
 */
#ifndef ZIL_FUZZ_REPLY_RECORDS_H
#define ZIL_FUZZ_REPLY_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "zil_ioctl.h"
#include "zil_mode.h"

namespace Fuzz
{

/* How the element size of an array follows from the reply. */
enum class Element {
	fixed,          /* size bytes */
	property_enums, /* by the property flags: named values or blob ids */
	property_values /* by the property flags: u64 values or u32 blob lengths */
};

struct Reply_array {
	std::size_t count_at;   /* offset of its element count */
	std::size_t count_size; /* 4 or 8 bytes */
	bool count_signed;
	std::size_t ptr_at; /* offset of its address */
	std::size_t size;   /* element size (Element::fixed) */
	Element element = Element::fixed;
};

struct Reply_record {
	unsigned long code;
	Reply_array arrays[4];
	std::size_t count;
	/* a client address that the device reads, or ~0 */
	std::size_t kept_at = ~std::size_t(0);
	std::size_t kept_size = 0;
};

#define ZIL_FUZZ_U32(type, count, ptr, elem)                                                       \
	Reply_array { offsetof(type, count), 4, false, offsetof(type, ptr), elem }
#define ZIL_FUZZ_S32(type, count, ptr, elem)                                                       \
	Reply_array { offsetof(type, count), 4, true, offsetof(type, ptr), elem }
#define ZIL_FUZZ_U64(type, count, ptr, elem)                                                       \
	Reply_array { offsetof(type, count), 8, false, offsetof(type, ptr), elem }

using Version = struct zil_version;
using Resources = struct zil_mode_get_resources;
using Connector = struct zil_mode_get_connector;
using Property = struct zil_mode_get_property;
using Obj_props = struct zil_mode_obj_get_properties;

inline Reply_record const reply_records[] = {
        {ZIL_IOCTL_VERSION,
         {ZIL_FUZZ_U64(Version, name_len, name, 1), ZIL_FUZZ_U64(Version, date_len, date, 1),
          ZIL_FUZZ_U64(Version, desc_len, desc, 1)},
         3},
        {ZIL_IOCTL_GET_UNIQUE, {ZIL_FUZZ_U64(struct zil_unique, unique_len, unique, 1)}, 1},
        {ZIL_IOCTL_GET_MAGIC, {}, 0},
        {ZIL_IOCTL_GET_MAP, {}, 0},
        {ZIL_IOCTL_GET_CLIENT, {}, 0},
        {ZIL_IOCTL_GET_STATS, {}, 0},
        {ZIL_IOCTL_GET_CAP, {}, 0},
        {ZIL_IOCTL_INFO_BUFS,
         {ZIL_FUZZ_S32(struct zil_buf_info, count, list, sizeof(struct zil_buf_desc))},
         1},
        {ZIL_IOCTL_MAP_BUFS,
         {ZIL_FUZZ_S32(struct zil_buf_map, count, list, sizeof(struct zil_buf_pub))},
         1},
        {ZIL_IOCTL_RES_CTX,
         {ZIL_FUZZ_S32(struct zil_ctx_res, count, contexts, sizeof(struct zil_ctx))},
         1},
        {ZIL_IOCTL_MODE_GETRESOURCES,
         {ZIL_FUZZ_U32(Resources, count_fbs, fb_id_ptr, 4),
          ZIL_FUZZ_U32(Resources, count_crtcs, crtc_id_ptr, 4),
          ZIL_FUZZ_U32(Resources, count_connectors, connector_id_ptr, 4),
          ZIL_FUZZ_U32(Resources, count_encoders, encoder_id_ptr, 4)},
         4},
        {ZIL_IOCTL_MODE_GETCRTC, {}, 0, offsetof(struct zil_mode_crtc, set_connectors_ptr), 12},
        {ZIL_IOCTL_MODE_GETGAMMA,
         {ZIL_FUZZ_U32(struct zil_mode_crtc_gamma, gamma_size, red, 2),
          ZIL_FUZZ_U32(struct zil_mode_crtc_gamma, gamma_size, green, 2),
          ZIL_FUZZ_U32(struct zil_mode_crtc_gamma, gamma_size, blue, 2)},
         3},
        {ZIL_IOCTL_MODE_GETENCODER, {}, 0},
        {ZIL_IOCTL_MODE_GETCONNECTOR,
         {ZIL_FUZZ_U32(Connector, count_encoders, encoders_ptr, 4),
          ZIL_FUZZ_U32(Connector, count_modes, modes_ptr, sizeof(struct zil_mode_modeinfo)),
          ZIL_FUZZ_U32(Connector, count_props, props_ptr, 4),
          ZIL_FUZZ_U32(Connector, count_props, prop_values_ptr, 8)},
         4},
        {ZIL_IOCTL_MODE_GETPROPERTY,
         {{offsetof(Property, count_values), 4, false, offsetof(Property, values_ptr), 8,
           Element::property_values},
          {offsetof(Property, count_enum_blobs), 4, false, offsetof(Property, enum_blob_ptr),
           0, Element::property_enums}},
         2},
        {ZIL_IOCTL_MODE_GETPROPBLOB, {ZIL_FUZZ_U32(struct zil_mode_get_blob, length, data, 1)},
         1},
        {ZIL_IOCTL_MODE_GETFB, {}, 0},
        {ZIL_IOCTL_MODE_GETFB2, {}, 0},
        {ZIL_IOCTL_MODE_GETPLANERESOURCES,
         {ZIL_FUZZ_U32(struct zil_mode_get_plane_resources, count_planes, plane_id_ptr, 4)},
         1},
        {ZIL_IOCTL_MODE_GETPLANE,
         {ZIL_FUZZ_U32(struct zil_mode_get_plane, count_format_types, format_type_ptr, 4)},
         1},
        {ZIL_IOCTL_MODE_OBJ_GETPROPERTIES,
         {ZIL_FUZZ_U32(Obj_props, count_props, props_ptr, 4),
          ZIL_FUZZ_U32(Obj_props, count_props, prop_values_ptr, 8)},
         2},
        {ZIL_IOCTL_MODE_LIST_LESSEES,
         {ZIL_FUZZ_U32(struct zil_mode_list_lessees, count_lessees, lessees_ptr, 4)},
         1},
        {ZIL_IOCTL_MODE_GET_LEASE,
         {ZIL_FUZZ_U32(struct zil_mode_get_lease, count_objects, objects_ptr, 4)},
         1},
};

#undef ZIL_FUZZ_U32
#undef ZIL_FUZZ_S32
#undef ZIL_FUZZ_U64

/* The record of a request number, or null: the device leaves the records
 * of other requests as they are. */
inline Reply_record const *reply_record(unsigned long code)
{
	for (Reply_record const &r : reply_records)
		if ((r.code & 0xffu) == (code & 0xffu))
			return &r;
	return nullptr;
}

} // namespace Fuzz

#endif
