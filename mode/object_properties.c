/* The property values of any display object. */
#include <stddef.h>

#include "mode/mode_copy.h"
#include "mode/mode_query.h"
#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

/* Both arrays take their length from count_props: 3 properties need 12 bytes in the first and 24
   in the second. The order here fixes the indices of prepared[] used below. */
static const struct zil_mode_array object_property_arrays[] = {
        {offsetof(struct zil_mode_obj_get_properties, count_props),
         offsetof(struct zil_mode_obj_get_properties, props_ptr), sizeof(uint32_t)},
        {offsetof(struct zil_mode_obj_get_properties, count_props),
         offsetof(struct zil_mode_obj_get_properties, prop_values_ptr), sizeof(uint64_t)},
};

zilModeObjectProperties *zilModeObjectGetProperties(int fd, uint32_t object_id,
                                                    uint32_t object_type)
{
	struct zil_mode_obj_get_properties initial = {.obj_id = object_id, .obj_type = object_type};
	struct zil_mode_obj_get_properties rec;
	/* spare is left null, so an object without properties passes null addresses. rec needs no
	   setup because the query first copies initial over it. */
	struct zil_mode_query q = {
	        .request = ZIL_IOCTL_MODE_OBJ_GETPROPERTIES,
	        .record_size = sizeof rec,
	        .initial = &initial,
	        .record = &rec,
	        .arrays = object_property_arrays,
	        .count = 2,
	};

	if (zil_mode_query_run(fd, &q, ZIL_MODE_REQUERY_FULL) != 0)
		return NULL;

	zilModeObjectProperties *props = zilMalloc(sizeof *props);
	if (props) {
		/* The last reply may count fewer elements than were prepared, so the lengths come from
		   rec: 5 prepared and 4 replied gives copies of 4. */
		const struct zil_mode_copy copies[2] = {
		        {q.prepared[0], rec.count_props, sizeof(uint32_t)},
		        {q.prepared[1], rec.count_props, sizeof(uint64_t)},
		};
		void *out[2];

		if (zil_mode_copy_all(copies, 2, out) == 0) {
			props->count_props = rec.count_props;
			props->props = out[0];
			props->prop_values = out[1];
		} else {
			/* zil_mode_copy_all has already released its copies, which leaves only the struct to
			   free. */
			zilFree(props);
			props = NULL;
		}
	}
	/* The result holds its own copies, so the query's arrays are released whether or not it could
	   be built. */
	zil_mode_query_release(&q);
	return props;
}

void zilModeFreeObjectProperties(zilModeObjectProperties *props)
{
	if (!props)
		return;
	zilFree(props->props);
	zilFree(props->prop_values);
	zilFree(props);
}

int zilModeObjectSetProperty(int fd, uint32_t object_id, uint32_t object_type, uint32_t property_id,
                             uint64_t value)
{
	struct zil_mode_obj_set_property rec = {
	        .value = value,
	        .prop_id = property_id,
	        .obj_id = object_id,
	        .obj_type = object_type,
	        .pad = 0,
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_OBJ_SETPROPERTY, &rec);
}
