/* Connectors: the connector loop with its one-mode buffer, and attaching and
 * detaching modes. */
#include <errno.h>
#include <stddef.h>

#include "mode/mode_copy.h"
#include "mode/mode_query.h"
#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

/* Reads a connector from the device into a record the caller owns, and attaches or detaches a mode
   on one. get_connector describes four variable-length arrays to zil_mode_query_run, copies the
   prepared arrays into a new zilModeConnector and then releases the query's own buffers. The enum
   values index the descriptors, the prepared buffers, the copies and the results alike, so
   CONN_ARRAYS must stay last to remain their count. */
enum { CONN_PROPS, CONN_PROP_VALUES, CONN_MODES, CONN_ENCODERS, CONN_ARRAYS };

/* Ties an array's count field to its pointer field by their offsets in the request record,
   together with the size of one element. */
#define CONN_ARRAY(count, ptr, size)                                                               \
	{                                                                                          \
		offsetof(struct zil_mode_get_connector, count),                                    \
		        offsetof(struct zil_mode_get_connector, ptr), size                         \
	}

/* Property ids and property values share count_props: entry i of one belongs to entry i of the
   other. */
static const struct zil_mode_array connector_arrays[CONN_ARRAYS] = {
        [CONN_PROPS] = CONN_ARRAY(count_props, props_ptr, sizeof(uint32_t)),
        [CONN_PROP_VALUES] = CONN_ARRAY(count_props, prop_values_ptr, sizeof(uint64_t)),
        [CONN_MODES] = CONN_ARRAY(count_modes, modes_ptr, sizeof(struct zil_mode_modeinfo)),
        [CONN_ENCODERS] = CONN_ARRAY(count_encoders, encoders_ptr, sizeof(uint32_t)),
};

static zilModeConnector *get_connector(int fd, uint32_t connector_id, int offer_one_mode)
{
	/* The one mode that the device may fill where no array is offered. */
	struct zil_mode_modeinfo one_mode = {0};
	struct zil_mode_get_connector initial = {.connector_id = connector_id};
	struct zil_mode_get_connector rec;
	struct zil_mode_query q = {
	        .request = ZIL_IOCTL_MODE_GETCONNECTOR,
	        .record_size = sizeof rec,
	        .initial = &initial,
	        .record = &rec,
	        .arrays = connector_arrays,
	        .count = CONN_ARRAYS,
	        .spare = &one_mode,
	        .spare_array = CONN_MODES,
	};

	/* The query holds a pointer to initial, so these changes still reach it, but they must be made
	   before the run. one_mode is on the stack and must outlive the run as well. */
	if (offer_one_mode) {
		initial.count_modes = 1;
		initial.modes_ptr = zil_mode_address(&one_mode);
	}
	if (zil_mode_query_run(fd, &q, ZIL_MODE_REQUERY_FROM_REPLY) != 0)
		return NULL;

	zilModeConnector *conn = zilMalloc(sizeof *conn);
	if (conn) {
		/* The counts come from rec as the run left it, and the sources still belong to the query. */
		const struct zil_mode_copy copies[CONN_ARRAYS] = {
		        [CONN_PROPS] = {q.prepared[CONN_PROPS], rec.count_props, sizeof(uint32_t)},
		        [CONN_PROP_VALUES] = {q.prepared[CONN_PROP_VALUES], rec.count_props,
		                              sizeof(uint64_t)},
		        [CONN_MODES] = {q.prepared[CONN_MODES], rec.count_modes,
		                        sizeof(struct zil_mode_modeinfo)},
		        [CONN_ENCODERS] = {q.prepared[CONN_ENCODERS], rec.count_encoders,
		                           sizeof(uint32_t)},
		};
		void *out[CONN_ARRAYS];

		if (zil_mode_copy_all(copies, CONN_ARRAYS, out) == 0) {
			conn->connector_id = rec.connector_id;
			conn->encoder_id = rec.encoder_id;
			conn->connector_type = rec.connector_type;
			conn->connector_type_id = rec.connector_type_id;
			conn->connection = rec.connection;
			conn->mm_width = rec.mm_width;
			conn->mm_height = rec.mm_height;
			/* The result numbers subpixel layouts one higher than the device does: a reported 0
			   becomes 1. */
			conn->subpixel = rec.subpixel + 1;
			conn->count_modes = (int)rec.count_modes;
			conn->modes = out[CONN_MODES];
			conn->count_props = (int)rec.count_props;
			conn->props = out[CONN_PROPS];
			conn->prop_values = out[CONN_PROP_VALUES];
			conn->count_encoders = (int)rec.count_encoders;
			conn->encoders = out[CONN_ENCODERS];
		} else {
			/* No array has been stored in conn yet, so freeing the record alone is enough. */
			zilFree(conn);
			conn = NULL;
		}
	}
	/* Reached whether or not the copying succeeded, and only after it, because the copies read
	   from these buffers. */
	zil_mode_query_release(&q);
	return conn;
}

zilModeConnector *zilModeGetConnector(int fd, uint32_t connector_id)
{
	return get_connector(fd, connector_id, 0);
}

zilModeConnector *zilModeGetConnectorCurrent(int fd, uint32_t connector_id)
{
	return get_connector(fd, connector_id, 1);
}

void zilModeFreeConnector(zilModeConnector *conn)
{
	if (!conn)
		return;
	/* The arrays go first, as their addresses are held in the record freed last. */
	zilFree(conn->encoders);
	zilFree(conn->prop_values);
	zilFree(conn->props);
	zilFree(conn->modes);
	zilFree(conn);
}

static int mode_cmd(int fd, unsigned long request, uint32_t connector_id,
                    const zilModeModeInfo *mode)
{
	struct zil_mode_mode_cmd rec = {.connector_id = connector_id};

	if (!mode)
		return -EINVAL;
	/* The mode travels by value inside the request, so the caller's mode is not altered. */
	rec.mode = *mode;
	return zil_mode_request(fd, request, &rec);
}

int zilModeAttachMode(int fd, uint32_t connector_id, const zilModeModeInfo *mode)
{
	return mode_cmd(fd, ZIL_IOCTL_MODE_ATTACHMODE, connector_id, mode);
}

int zilModeDetachMode(int fd, uint32_t connector_id, const zilModeModeInfo *mode)
{
	return mode_cmd(fd, ZIL_IOCTL_MODE_DETACHMODE, connector_id, mode);
}

/* For a mode that is a block of its own. The modes of a connector lie in one array, which
   zilModeFreeConnector releases as a whole. */
void zilModeFreeModeInfo(zilModeModeInfo *mode)
{
	zilFree(mode);
}
