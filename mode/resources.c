/* The resource lists of a device: frame buffers, CRTCs, connectors and
 * encoders, and the planes. */
#include <stddef.h>

#include "mode/mode_copy.h"
#include "mode/mode_query.h"
#include "zil_core.h"
#include "zil_mode.h"

/* Lists a device's mode-setting objects by running a query whose arrays are described by offset
   tables, then copying the prepared arrays into a result that the caller owns. The position of an
   entry in a table ties together the prepared array, its copy and the result field that receives
   it. Each getter has a matching free function, and zilIsKMS needs only the counts, so it issues
   one plain request. */
#define RES_ARRAY(count, ptr)                                                                      \
	{                                                                                          \
		offsetof(struct zil_mode_get_resources, count),                                    \
		        offsetof(struct zil_mode_get_resources, ptr), sizeof(uint32_t)             \
	}

/* The order is relied on below: q.prepared[0] holds frame buffers, [1] CRTCs, [2] connectors and
   [3] encoders. A new entry also needs the query's count, the copies and the out array extended. */
static const struct zil_mode_array resource_arrays[] = {
        RES_ARRAY(count_fbs, fb_id_ptr),
        RES_ARRAY(count_crtcs, crtc_id_ptr),
        RES_ARRAY(count_connectors, connector_id_ptr),
        RES_ARRAY(count_encoders, encoder_id_ptr),
};

/* Returns a new result to be released with zilModeFreeResources, or null when the query, the
   allocation or a copy fails. */
zilModeResources *zilModeGetResources(int fd)
{
	struct zil_mode_get_resources initial = {0};
	struct zil_mode_get_resources rec;
	struct zil_mode_query q = {
	        .request = ZIL_IOCTL_MODE_GETRESOURCES,
	        .record_size = sizeof rec,
	        .initial = &initial,
	        .record = &rec,
	        .arrays = resource_arrays,
	        .count = 4,
	};

	if (zil_mode_query_run(fd, &q, ZIL_MODE_REQUERY_FULL) != 0)
		return NULL;

	zilModeResources *res = zilMalloc(sizeof *res);
	if (res) {
		/* The lengths come from rec as the query left it, the same record that supplies the counts
		   stored in the result, so each count matches its copied array. */
		const struct zil_mode_copy copies[4] = {
		        {q.prepared[0], rec.count_fbs, sizeof(uint32_t)},
		        {q.prepared[1], rec.count_crtcs, sizeof(uint32_t)},
		        {q.prepared[2], rec.count_connectors, sizeof(uint32_t)},
		        {q.prepared[3], rec.count_encoders, sizeof(uint32_t)},
		};
		void *out[4];

		if (zil_mode_copy_all(copies, 4, out) == 0) {
			res->count_fbs = (int)rec.count_fbs;
			res->fbs = out[0];
			res->count_crtcs = (int)rec.count_crtcs;
			res->crtcs = out[1];
			res->count_connectors = (int)rec.count_connectors;
			res->connectors = out[2];
			res->count_encoders = (int)rec.count_encoders;
			res->encoders = out[3];
			res->min_width = rec.min_width;
			res->max_width = rec.max_width;
			res->min_height = rec.min_height;
			res->max_height = rec.max_height;
		} else {
			zilFree(res);
			res = NULL;
		}
	}
	/* Released only after the copies are made, since they read from q.prepared, and also when the
	   result could not be built. */
	zil_mode_query_release(&q);
	return res;
}

void zilModeFreeResources(zilModeResources *res)
{
	if (!res)
		return;
	/* The four arrays are separate allocations and have to go before the record that points to
	   them. */
	zilFree(res->fbs);
	zilFree(res->crtcs);
	zilFree(res->connectors);
	zilFree(res->encoders);
	zilFree(res);
}

/* Returns 1 only when the device reports at least one CRTC, one connector and one encoder. Frame
   buffers do not count: 0 frame buffers with 2 CRTCs, 1 connector and 2 encoders still gives 1. A
   failed request gives 0, just like a missing kind. */
int zilIsKMS(int fd)
{
	/* Zeroed counts and addresses ask for the counts alone, so no arrays are needed. */
	struct zil_mode_get_resources rec = {0};

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETRESOURCES, &rec) != 0)
		return 0;
	return rec.count_crtcs != 0 && rec.count_connectors != 0 && rec.count_encoders != 0;
}

static const struct zil_mode_array plane_resource_arrays[] = {
        {offsetof(struct zil_mode_get_plane_resources, count_planes),
         offsetof(struct zil_mode_get_plane_resources, plane_id_ptr), sizeof(uint32_t)},
};

/* Follows the same steps as zilModeGetResources with a single array; a device with no planes still
   yields a result, with count_planes 0. */
zilModePlaneResources *zilModeGetPlaneResources(int fd)
{
	struct zil_mode_get_plane_resources initial = {0};
	struct zil_mode_get_plane_resources rec;
	struct zil_mode_query q = {
	        .request = ZIL_IOCTL_MODE_GETPLANERESOURCES,
	        .record_size = sizeof rec,
	        .initial = &initial,
	        .record = &rec,
	        .arrays = plane_resource_arrays,
	        .count = 1,
	};

	if (zil_mode_query_run(fd, &q, ZIL_MODE_REQUERY_FULL) != 0)
		return NULL;

	zilModePlaneResources *res = zilMalloc(sizeof *res);
	if (res) {
		const struct zil_mode_copy copies[1] = {
		        {q.prepared[0], rec.count_planes, sizeof(uint32_t)},
		};
		void *out[1];

		if (zil_mode_copy_all(copies, 1, out) == 0) {
			res->count_planes = rec.count_planes;
			res->planes = out[0];
		} else {
			zilFree(res);
			res = NULL;
		}
	}
	zil_mode_query_release(&q);
	return res;
}

void zilModeFreePlaneResources(zilModePlaneResources *res)
{
	if (!res)
		return;
	zilFree(res->planes);
	zilFree(res);
}
