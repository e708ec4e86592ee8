/* Property descriptions: values, named values (enum and bitmask properties)
 * and blob ids (blob properties); setting a connector property.
 *
 * The second request uses arrays sized by the first reply. A device whose
 * counts grow in between cannot make the copies read past those arrays: each
 * copy, and the count the result reports for it, is limited to what was
 * prepared. */
#include <string.h>

#include "mode/mode_copy.h"
#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

static int has_named_values(uint32_t flags)
{
	return (flags & (ZIL_MODE_PROP_ENUM | ZIL_MODE_PROP_BITMASK)) != 0;
}

static int has_blobs(uint32_t flags)
{
	return (flags & ZIL_MODE_PROP_BLOB) != 0;
}

static uint32_t at_most(uint32_t count, uint32_t limit)
{
	return count < limit ? count : limit;
}

/* The arrays handed to the second request. */
struct prop_arrays {
	void *values;
	size_t values_bytes;
	void *enum_blob;
	uint32_t enum_blob_count;
	size_t enum_blob_elem;
};

static void release_arrays(struct prop_arrays *a)
{
	zilFree(a->values);
	zilFree(a->enum_blob);
}

static size_t larger(size_t a, size_t b)
{
	return a > b ? a : b;
}

/* Prepares the arrays for the counts and flags of the first reply. A blob
 * property's values array holds count_enum_blobs u32 entries; it is made
 * large enough for the count_values u64 entries that the request declares
 * too. */
static int prepare_arrays(const struct zil_mode_get_property *rec, struct prop_arrays *a)
{
	size_t values_bytes = (size_t)rec->count_values * sizeof(uint64_t);

	if (rec->count_enum_blobs != 0) {
		if (has_named_values(rec->flags)) {
			a->enum_blob_elem = sizeof(struct zil_mode_property_enum);
		} else if (has_blobs(rec->flags)) {
			a->enum_blob_elem = sizeof(uint32_t);
			values_bytes = larger(values_bytes,
			                      (size_t)rec->count_enum_blobs * sizeof(uint32_t));
		}
		if (a->enum_blob_elem != 0) {
			a->enum_blob =
			        zil_mode_alloc_array(rec->count_enum_blobs, a->enum_blob_elem);
			if (!a->enum_blob)
				return -1;
			a->enum_blob_count = rec->count_enum_blobs;
		}
	}
	if (values_bytes != 0) {
		a->values = zil_mode_alloc_bytes(values_bytes);
		if (!a->values)
			return -1;
		a->values_bytes = values_bytes;
	}
	return 0;
}

/* A copy of count u32 entries in a block that also holds count_values u64
 * entries, so that a caller indexing values by count_values stays inside. */
static uint64_t *copy_blob_values(const void *src, uint32_t count, uint32_t count_values)
{
	size_t bytes =
	        larger((size_t)count * sizeof(uint32_t), (size_t)count_values * sizeof(uint64_t));
	if (!src || count == 0)
		return NULL;
	uint64_t *copy = zil_mode_alloc_bytes(bytes);
	if (copy)
		memcpy(copy, src, (size_t)count * sizeof(uint32_t));
	return copy;
}

zilModeProperty *zilModeGetProperty(int fd, uint32_t property_id)
{
	struct zil_mode_get_property rec = {.prop_id = property_id};
	struct prop_arrays a = {0};

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETPROPERTY, &rec) != 0)
		return NULL;
	if (prepare_arrays(&rec, &a) != 0) {
		release_arrays(&a);
		return NULL;
	}
	rec.values_ptr = zil_mode_address(a.values);
	rec.enum_blob_ptr = zil_mode_address(a.enum_blob);
	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETPROPERTY, &rec) != 0) {
		release_arrays(&a);
		return NULL;
	}

	zilModeProperty *prop = zilMalloc(sizeof *prop);
	if (!prop) {
		release_arrays(&a);
		return NULL;
	}
	uint32_t count_values = at_most(rec.count_values, a.values_bytes / sizeof(uint64_t));
	prop->prop_id = rec.prop_id;
	prop->flags = rec.flags;
	prop->count_values = (int)count_values;
	if (has_named_values(rec.flags)) {
		prop->values = zil_mode_copy_array(a.values, count_values, sizeof(uint64_t));
		if (a.enum_blob_elem == sizeof(struct zil_mode_property_enum)) {
			uint32_t n = at_most(rec.count_enum_blobs, a.enum_blob_count);
			prop->count_enums = (int)n;
			prop->enums = zil_mode_copy_array(a.enum_blob, n, a.enum_blob_elem);
		}
	} else if (has_blobs(rec.flags)) {
		uint32_t n = a.enum_blob_elem == sizeof(uint32_t)
		                     ? at_most(rec.count_enum_blobs, a.enum_blob_count)
		                     : 0;
		prop->values = copy_blob_values(a.values, n, count_values);
		prop->count_blobs = (int)n;
		prop->blob_ids = zil_mode_copy_array(a.enum_blob, n, sizeof(uint32_t));
	} else {
		prop->values = zil_mode_copy_array(a.values, count_values, sizeof(uint64_t));
	}
	memcpy(prop->name, rec.name, ZIL_MODE_PROP_NAME_LEN - 1);
	prop->name[ZIL_MODE_PROP_NAME_LEN - 1] = '\0';

	release_arrays(&a);
	return prop;
}

void zilModeFreeProperty(zilModeProperty *prop)
{
	if (!prop)
		return;
	zilFree(prop->values);
	zilFree(prop->enums);
	zilFree(prop->blob_ids);
	zilFree(prop);
}

int zilModeConnectorSetProperty(int fd, uint32_t connector_id, uint32_t property_id, uint64_t value)
{
	struct zil_mode_connector_set_property rec = {
	        .value = value,
	        .prop_id = property_id,
	        .connector_id = connector_id,
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_SETPROPERTY, &rec);
}
