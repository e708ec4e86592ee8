/*
 * Queries whose reply arrays are sized by the device. The counts of a reply
 * cannot be foreseen and may grow between two requests, so a query issues a
 * count-only request, prepares arrays for the counts it replied, issues the
 * request again with them and repeats until one reply fits. There is no limit
 * on the attempts.
 *
 * Two ways to go on after a reply that grew:
 *   ZIL_MODE_REQUERY_FULL        start again with the count-only request,
 *                                from a fresh copy of the initial record;
 *   ZIL_MODE_REQUERY_FROM_REPLY  prepare again from the counts of the reply
 *                                that grew (the connector loop).
 */
#ifndef ZIL_MODE_QUERY_H
#define ZIL_MODE_QUERY_H

#include <stddef.h>
#include <stdint.h>

#define ZIL_MODE_QUERY_MAX_ARRAYS 4

/* Where one reply array lies in the request record. Several arrays may share
 * one count field. */
struct zil_mode_array {
	size_t count_at; /* offset of its u32 element count */
	size_t ptr_at;   /* offset of its u64 address */
	size_t elem_size;
};

enum zil_mode_requery {
	ZIL_MODE_REQUERY_FULL,
	ZIL_MODE_REQUERY_FROM_REPLY,
};

struct zil_mode_query {
	unsigned long request;
	size_t record_size;
	/* The count-only request: a cleared record with the object ids set. */
	const void *initial;
	/* The working record; holds the last reply when the query succeeded. */
	void *record;
	const struct zil_mode_array *arrays;
	size_t count;
	/* When spare is set, array spare_array passes one element of spare with a
	 * count of 1 where its count would be 0. */
	void *spare;
	size_t spare_array;
	/* The prepared arrays of the last request (spare never appears here). */
	void *prepared[ZIL_MODE_QUERY_MAX_ARRAYS];
};

/* Runs the query: 0 with the last reply in record and its arrays in
 * prepared[]; -1 when a request or an allocation failed, with everything
 * released and errno as the failure left it. */
int zil_mode_query_run(int fd, struct zil_mode_query *q, enum zil_mode_requery how);

/* The element count that the record holds for array i. */
uint32_t zil_mode_query_count(const struct zil_mode_query *q, size_t i);

/* Releases the prepared arrays. */
void zil_mode_query_release(struct zil_mode_query *q);

#endif
