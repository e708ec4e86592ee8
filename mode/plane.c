/* Planes: their description and setting one on a CRTC. */
#include <stddef.h>

#include "mode/mode_copy.h"
#include "mode/mode_query.h"
#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

/* The position in this table is the index 0 used for prepared[] and out[] below. */
static const struct zil_mode_array plane_arrays[] = {
        {offsetof(struct zil_mode_get_plane, count_format_types),
         offsetof(struct zil_mode_get_plane, format_type_ptr), sizeof(uint32_t)},
};

/* Works in two stages: the query repeats until a reply's formats fit, then the formats are copied
   into a block that the result owns. Returns null when a request or an allocation fails. */
zilModePlane *zilModeGetPlane(int fd, uint32_t plane_id)
{
	struct zil_mode_get_plane initial = {.plane_id = plane_id};
	struct zil_mode_get_plane rec;
	struct zil_mode_query q = {
	        .request = ZIL_IOCTL_MODE_GETPLANE,
	        .record_size = sizeof rec,
	        .initial = &initial,
	        .record = &rec,
	        .arrays = plane_arrays,
	        .count = 1,
	};

	if (zil_mode_query_run(fd, &q, ZIL_MODE_REQUERY_FULL) != 0)
		return NULL;

	zilModePlane *plane = zilMalloc(sizeof *plane);
	if (plane) {
		/* Copies by the count of the last reply, which may be below the prepared one. With 0
		   formats the copy is null and still counts as complete. */
		const struct zil_mode_copy copies[1] = {
		        {q.prepared[0], rec.count_format_types, sizeof(uint32_t)},
		};
		void *out[1];

		if (zil_mode_copy_all(copies, 1, out) == 0) {
			plane->count_formats = rec.count_format_types;
			plane->formats = out[0];
			plane->plane_id = rec.plane_id;
			plane->crtc_id = rec.crtc_id;
			plane->fb_id = rec.fb_id;
			plane->possible_crtcs = rec.possible_crtcs;
			plane->gamma_size = rec.gamma_size;
		} else {
			zilFree(plane);
			plane = NULL;
		}
	}
	/* Needed even after a failed zilMalloc, since the query succeeded and its arrays are still
	   held. */
	zil_mode_query_release(&q);
	return plane;
}

void zilModeFreePlane(zilModePlane *plane)
{
	if (!plane)
		return;
	zilFree(plane->formats);
	zilFree(plane);
}

int zilModeSetPlane(int fd, uint32_t plane_id, uint32_t crtc_id, uint32_t fb_id, uint32_t flags,
                    int32_t crtc_x, int32_t crtc_y, uint32_t crtc_w, uint32_t crtc_h,
                    uint32_t src_x, uint32_t src_y, uint32_t src_w, uint32_t src_h)
{
	/* Fields are set by name, so src_h before src_w swaps nothing. Only crtc_x and crtc_y can
	   carry negative values. */
	struct zil_mode_set_plane rec = {
	        .plane_id = plane_id,
	        .crtc_id = crtc_id,
	        .fb_id = fb_id,
	        .flags = flags,
	        .crtc_x = crtc_x,
	        .crtc_y = crtc_y,
	        .crtc_w = crtc_w,
	        .crtc_h = crtc_h,
	        .src_x = src_x,
	        .src_y = src_y,
	        .src_h = src_h,
	        .src_w = src_w,
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_SETPLANE, &rec);
}
