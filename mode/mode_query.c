/*
 * Runs a request whose array lengths are known only from its own reply. zil_mode_query_run reads
 * the counts out of the record, prepare writes counts and the addresses of new arrays into it, and
 * grew compares the next reply with what was prepared. The byte offsets in q->arrays let the same
 * loop serve different record layouts.
 */
#include "mode/mode_query.h"

#include <errno.h>
#include <string.h>

#include "mode/mode_request.h"
#include "zil_core.h"

static void set_u32(void *record, size_t at, uint32_t value)
{
	memcpy((unsigned char *)record + at, &value, sizeof value);
}

static void set_u64(void *record, size_t at, uint64_t value)
{
	memcpy((unsigned char *)record + at, &value, sizeof value);
}

uint32_t zil_mode_query_count(const struct zil_mode_query *q, size_t i)
{
	uint32_t count;
	memcpy(&count, (const unsigned char *)q->record + q->arrays[i].count_at, sizeof count);
	return count;
}

void zil_mode_query_release(struct zil_mode_query *q)
{
	for (size_t i = 0; i < q->count; i++) {
		zilFree(q->prepared[i]);
		q->prepared[i] = NULL;
	}
}

static void release_keeping_errno(struct zil_mode_query *q)
{
	int error = errno;
	zil_mode_query_release(q);
	errno = error;
}

/* Prepares an array for each remembered count and stores counts and
 * addresses in the record. A count of 0 passes a null address (or the spare
 * element). */
static int prepare(struct zil_mode_query *q, const uint32_t *want)
{
	for (size_t i = 0; i < q->count; i++) {
		const struct zil_mode_array *a = &q->arrays[i];
		uint32_t count = want[i];
		void *address = NULL;

		if (count != 0) {
			q->prepared[i] = zil_mode_alloc_array(count, a->elem_size);
			if (!q->prepared[i]) {
				release_keeping_errno(q);
				return -1;
			}
			address = q->prepared[i];
		} else if (q->spare && i == q->spare_array) {
			/* want[i] stays 0 here, so a reply of 1 still counts as growth in grew and the spare
			   element never ends up as a result. */
			count = 1;
			address = q->spare;
		}
		set_u32(q->record, a->count_at, count);
		set_u64(q->record, a->ptr_at, zil_mode_address(address));
	}
	return 0;
}

static int grew(const struct zil_mode_query *q, const uint32_t *want)
{
	for (size_t i = 0; i < q->count; i++)
		if (zil_mode_query_count(q, i) > want[i])
			return 1;
	return 0;
}

int zil_mode_query_run(int fd, struct zil_mode_query *q, enum zil_mode_requery how)
{
	uint32_t want[ZIL_MODE_QUERY_MAX_ARRAYS];
	int count_only = 1;

	if (q->count > ZIL_MODE_QUERY_MAX_ARRAYS) {
		errno = EINVAL;
		return -1;
	}
	/* Null entries let a failure halfway through prepare release every slot, including those not
	   reached. */
	for (size_t i = 0; i < q->count; i++)
		q->prepared[i] = NULL;

	for (;;) {
		if (count_only) {
			memcpy(q->record, q->initial, q->record_size);
			if (zilIoctl(fd, q->request, q->record) != 0)
				return -1;
		}
		/* Saved now because the next request overwrites the counts in the record. */
		for (size_t i = 0; i < q->count; i++)
			want[i] = zil_mode_query_count(q, i);
		if (prepare(q, want) != 0)
			return -1;
		if (zilIoctl(fd, q->request, q->record) != 0) {
			release_keeping_errno(q);
			return -1;
		}
		if (!grew(q, want))
			return 0;
		zil_mode_query_release(q);
		/* With 3 prepared and 5 replied, FROM_REPLY prepares 5 next, while FULL resets the record
		   and asks for the counts again. */
		count_only = how == ZIL_MODE_REQUERY_FULL;
	}
}
