/* Committing an atomic request: the items are de-duplicated (of several
 * values for one property of one object the one added last remains), sorted
 * by object, property and insertion index, and sent as one request of
 * per-object arrays. The caller's request is not changed. */
#include <errno.h>
#include <stdlib.h>

#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

static int compare_u32(uint32_t a, uint32_t b)
{
	return (a > b) - (a < b);
}

static int compare_items(const void *pa, const void *pb)
{
	const zilModeAtomicItem *a = pa;
	const zilModeAtomicItem *b = pb;
	int c = compare_u32(a->object_id, b->object_id);

	if (c == 0)
		c = compare_u32(a->property_id, b->property_id);
	if (c == 0)
		c = compare_u32(a->cursor, b->cursor);
	return c;
}

static uint32_t slot_of(const zilModeAtomicItem *item, unsigned bits)
{
	uint64_t key = ((uint64_t)item->object_id << 32) | item->property_id;
	return (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

/* Keeps in place, for each (object, property), the item with the highest
 * insertion index; the survivors keep the order of their first occurrence.
 * Linear in the number of items, through an open-addressing table of
 * positions. Returns the number kept, or -1 when the table cannot be
 * allocated. */
static int64_t keep_last_values(zilModeAtomicItem *items, uint32_t count)
{
	unsigned bits = 4;
	while (bits < 32 && ((uint64_t)1 << bits) < (uint64_t)count * 2)
		bits++;
	uint32_t mask = (uint32_t)(((uint64_t)1 << bits) - 1);
	uint32_t *slots = zil_mode_alloc_array(mask + 1, sizeof *slots);
	if (!slots)
		return -1;

	uint32_t kept = 0;
	for (uint32_t i = 0; i < count; i++) {
		const zilModeAtomicItem *item = &items[i];
		uint32_t s = slot_of(item, bits);

		for (;; s = (s + 1) & mask) {
			if (slots[s] == 0) {
				items[kept] = *item;
				slots[s] = ++kept;
				break;
			}
			zilModeAtomicItem *seen = &items[slots[s] - 1];
			if (seen->object_id == item->object_id &&
			    seen->property_id == item->property_id) {
				if (item->cursor >= seen->cursor)
					*seen = *item;
				break;
			}
		}
	}
	zilFree(slots);
	return kept;
}

/* The request's arrays. */
struct commit_arrays {
	uint32_t *objs;
	uint32_t *count_props;
	uint32_t *props;
	uint64_t *prop_values;
};

static void release_arrays(struct commit_arrays *a)
{
	zilFree(a->objs);
	zilFree(a->count_props);
	zilFree(a->props);
	zilFree(a->prop_values);
}

int zilModeAtomicCommit(int fd, const zilModeAtomicRequest *req, uint32_t flags, void *user_data)
{
	if (!req)
		return -EINVAL;
	if (req->cursor == 0)
		return 0;

	zilModeAtomicRequest *sorted = zilModeAtomicDuplicate(req);
	if (!sorted)
		return -ENOMEM;

	int64_t kept = keep_last_values(sorted->items, sorted->cursor);
	if (kept < 0) {
		zilModeAtomicFree(sorted);
		errno = ENOMEM;
		return -1;
	}
	sorted->cursor = (uint32_t)kept;
	qsort(sorted->items, sorted->cursor, sizeof *sorted->items, compare_items);

	uint32_t count_objs = 0;
	for (uint32_t i = 0; i < sorted->cursor; i++)
		if (i == 0 || sorted->items[i].object_id != sorted->items[i - 1].object_id)
			count_objs++;

	struct commit_arrays a = {
	        .objs = zil_mode_alloc_array(count_objs, sizeof(uint32_t)),
	        .count_props = zil_mode_alloc_array(count_objs, sizeof(uint32_t)),
	        .props = zil_mode_alloc_array(sorted->cursor, sizeof(uint32_t)),
	        .prop_values = zil_mode_alloc_array(sorted->cursor, sizeof(uint64_t)),
	};
	if (!a.objs || !a.count_props || !a.props || !a.prop_values) {
		release_arrays(&a);
		zilModeAtomicFree(sorted);
		errno = ENOMEM;
		return -1;
	}

	uint32_t obj = 0;
	for (uint32_t i = 0; i < sorted->cursor; i++) {
		const zilModeAtomicItem *item = &sorted->items[i];

		if (i != 0 && item->object_id != sorted->items[i - 1].object_id)
			obj++;
		a.objs[obj] = item->object_id;
		a.count_props[obj]++;
		a.props[i] = item->property_id;
		a.prop_values[i] = item->value;
	}

	struct zil_mode_atomic rec = {
	        .flags = flags,
	        .count_objs = count_objs,
	        .objs_ptr = zil_mode_address(a.objs),
	        .count_props_ptr = zil_mode_address(a.count_props),
	        .props_ptr = zil_mode_address(a.props),
	        .prop_values_ptr = zil_mode_address(a.prop_values),
	        .reserved = 0,
	        .user_data = zil_mode_address(user_data),
	};
	int status = zil_mode_request(fd, ZIL_IOCTL_MODE_ATOMIC, &rec);

	release_arrays(&a);
	zilModeAtomicFree(sorted);
	return status;
}
