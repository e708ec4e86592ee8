/* Property descriptions: values, named values (enum and bitmask properties)
 * and blob ids (blob properties); setting a connector property.
 *
 * The second request uses arrays sized by the first reply. The device may
 * report another kind of property in the second reply than in the first, so
 * the arrays offered have room for every kind at the counts the request
 * declares, and the result follows the flags of the second reply. A device
 * whose counts grow in between cannot make the copies read past those
 * arrays: each copy, and the count the result reports for it, is limited to
 * what was prepared. A copy that cannot be had leaves its pointer null;
 * values is never null with a count_values above 0, so that callers may
 * index values by count_values. */
#include <algorithm>
#include <cstring>

#include "block.h"
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

bool has_named_values(uint32_t flags)
{
	return (flags & (ZIL_MODE_PROP_ENUM | ZIL_MODE_PROP_BITMASK)) != 0;
}

bool has_blobs(uint32_t flags)
{
	return (flags & ZIL_MODE_PROP_BLOB) != 0;
}

/* u64 entries that hold count u32 entries. */
std::size_t entries_for_u32(std::size_t count)
{
	return (count * sizeof(uint32_t) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
}

/* The arrays handed to the second request, prepared for the counts of the
 * first reply whatever kind the second reply reports: the enum_blob array
 * takes count_enum_blobs named values (the larger of its two element kinds)
 * or as many u32 blob ids; the values array takes the count_values u64
 * entries that the request declares, or the count_enum_blobs u32 entries
 * that a blob property writes there. */
struct Prepared {
	Owned_array<zilModePropertyEnum> enum_blob;
	uint32_t enum_blob_count = 0;
	Owned_array<uint64_t> values;
	std::size_t values_room = 0; /* in u64 entries */

	explicit Prepared(zil_mode_get_property const &rec)
	{
		values_room = std::max<std::size_t>(rec.count_values,
		                                    entries_for_u32(rec.count_enum_blobs));
		if (rec.count_enum_blobs != 0) {
			enum_blob = array<zilModePropertyEnum>(rec.count_enum_blobs);
			enum_blob_count = rec.count_enum_blobs;
		}
		values = array<uint64_t>(values_room);
	}

	/* The entries of the enum_blob array that the reply reports and that
	 * were prepared. */
	uint32_t enum_blobs_of(zil_mode_get_property const &rec) const
	{
		return std::min(rec.count_enum_blobs, enum_blob_count);
	}

	uint32_t const *blob_ids() const
	{
		return reinterpret_cast<uint32_t const *>(enum_blob.get());
	}
};

/* A copy of count u32 entries in a block that also holds count_values u64
 * entries. */
uint64_t *copy_blob_values(uint64_t const *src, uint32_t count, uint32_t count_values)
{
	if (!src || count == 0)
		return nullptr;
	auto copy =
	        try_array<uint64_t>(std::max<std::size_t>(count_values, entries_for_u32(count)));
	if (copy)
		std::memcpy(copy.get(), src, count * sizeof(uint32_t));
	return copy.release();
}

/* Fills the result from the second reply, by the kind its flags report, and
 * the prepared arrays. */
void fill(zilModeProperty &prop, zil_mode_get_property const &rec, Prepared const &a)
{
	uint32_t count_values =
	        static_cast<uint32_t>(std::min<std::size_t>(rec.count_values, a.values_room));
	uint32_t n = a.enum_blobs_of(rec);

	prop.prop_id = rec.prop_id;
	prop.flags = rec.flags;
	if (has_named_values(rec.flags)) {
		prop.values = try_copy(a.values.get(), count_values).release();
		prop.count_enums = static_cast<int>(n);
		prop.enums = try_copy(a.enum_blob.get(), n).release();
	} else if (has_blobs(rec.flags)) {
		/* Without blob ids the values are those the device wrote as u64
		 * entries. */
		prop.values = n != 0 ? copy_blob_values(a.values.get(), n, count_values)
		                     : try_copy(a.values.get(), count_values).release();
		prop.count_blobs = static_cast<int>(n);
		prop.blob_ids = try_copy(a.blob_ids(), n).release();
	} else {
		prop.values = try_copy(a.values.get(), count_values).release();
	}
	prop.count_values = prop.values ? static_cast<int>(count_values) : 0;
	std::memcpy(prop.name, rec.name, ZIL_MODE_PROP_NAME_LEN - 1);
	prop.name[ZIL_MODE_PROP_NAME_LEN - 1] = '\0';
}

} // namespace

extern "C" zilModeProperty *zilModeGetProperty(int fd, uint32_t property_id)
{
	return guarded(
	        [=] {
		        zil_mode_get_property rec{};
		        rec.prop_id = property_id;
		        issue(fd, ZIL_IOCTL_MODE_GETPROPERTY, rec);
		        Prepared arrays(rec);
		        rec.values_ptr = address(arrays.values.get());
		        rec.enum_blob_ptr = address(arrays.enum_blob.get());
		        issue(fd, ZIL_IOCTL_MODE_GETPROPERTY, rec);

		        auto prop = result(zilModeFreeProperty);
		        fill(*prop, rec, arrays);
		        return prop.release();
	        },
	        static_cast<zilModeProperty *>(nullptr));
}

extern "C" void zilModeFreeProperty(zilModeProperty *prop)
{
	if (!prop)
		return;
	zilFree(prop->values);
	zilFree(prop->enums);
	zilFree(prop->blob_ids);
	zilFree(prop);
}

extern "C" int zilModeConnectorSetProperty(int fd, uint32_t connector_id, uint32_t property_id,
                                           uint64_t value)
{
	zil_mode_connector_set_property rec{};
	rec.value = value;
	rec.prop_id = property_id;
	rec.connector_id = connector_id;
	return status_request(fd, ZIL_IOCTL_MODE_SETPROPERTY, rec);
}
