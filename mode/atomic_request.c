/* Atomic requests: collecting (object, property, value) triples. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "mode/atomic_items.h"
#include "platform/libc.h"
#include "zil_core.h"
#include "zil_mode.h"

/* Builds a growable list of property changes for zilModeAtomicCommit to send. cursor counts the
   items in use and size_items the room in the array; adding and merging write at cursor and first
   enlarge the array through zil_mode_atomic_resize when room runs out. Both also store an item's
   position in it, which lets the commit keep the latest value of a property. */
void *(*zil_mode_realloc)(void *block, size_t size) = realloc;

/* On failure items and size_items stay as they were, so the request remains usable. A null result
   is a failure only for a non-zero size, because realloc may return null for 0. */
int zil_mode_atomic_resize(zilModeAtomicRequest *req, size_t size)
{
	if (size > UINT32_MAX || size > SIZE_MAX / sizeof(zilModeAtomicItem))
		return -ENOMEM;
	zilModeAtomicItem *items = zil_mode_realloc(req->items, size * sizeof *items);
	if (!items && size != 0)
		return -ENOMEM;
	req->items = items;
	req->size_items = (uint32_t)size;
	return 0;
}

zilModeAtomicRequest *zilModeAtomicAlloc(void)
{
	return zilMalloc(sizeof(zilModeAtomicRequest));
}

zilModeAtomicRequest *zilModeAtomicDuplicate(const zilModeAtomicRequest *old)
{
	if (!old)
		return NULL;
	zilModeAtomicRequest *req = zilMalloc(sizeof *req);
	if (!req)
		return NULL;
	req->cursor = old->cursor;
	req->size_items = old->size_items;
	if (old->size_items != 0) {
		/* zilMalloc takes an int, so a byte count above INT32_MAX is refused before the cast could
		   change it. */
		if ((size_t)old->size_items > (size_t)INT32_MAX / sizeof(zilModeAtomicItem)) {
			errno = ENOMEM;
			req->items = NULL;
		} else {
			req->items = zilMalloc((int)(old->size_items * sizeof(zilModeAtomicItem)));
		}
		if (!req->items) {
			zilFree(req);
			return NULL;
		}
		if (old->cursor != 0)
			memcpy(req->items, old->items, old->cursor * sizeof(zilModeAtomicItem));
	}
	return req;
}

int zilModeAtomicMerge(zilModeAtomicRequest *base, const zilModeAtomicRequest *augment)
{
	if (!base)
		return -EINVAL;
	if (!augment || augment->cursor == 0)
		return 0;

	uint64_t total = (uint64_t)base->cursor + augment->cursor;
	if (total >= base->size_items) {
		int status = zil_mode_atomic_resize(base, total);
		if (status != 0)
			return status;
	}
	for (uint32_t i = 0; i < augment->cursor; i++) {
		zilModeAtomicItem *item = &base->items[base->cursor + i];
		*item = augment->items[i];
		/* Renumbered to follow base: with 3 items in base and 2 in augment, the added ones get 3
		   and 4, so at commit they win over base's values for the same property. */
		item->cursor = base->cursor + i;
	}
	base->cursor = (uint32_t)total;
	return 0;
}

int zilModeAtomicGetCursor(const zilModeAtomicRequest *req)
{
	if (!req)
		return -EINVAL;
	return (int)req->cursor;
}

void zilModeAtomicSetCursor(zilModeAtomicRequest *req, int cursor)
{
	/* Only a position the request can hold: one beyond its items would make
	 * later adds and commits reach outside the array. */
	if (!req || cursor < 0 || (uint32_t)cursor > req->size_items)
		return;
	req->cursor = (uint32_t)cursor;
}

int zilModeAtomicAddProperty(zilModeAtomicRequest *req, uint32_t object_id, uint32_t property_id,
                             uint64_t value)
{
	if (!req || object_id == 0 || property_id == 0)
		return -EINVAL;
	if (req->cursor >= req->size_items) {
		/* Grows by about a page of items at a time, and by at least one so that the write below
		   has room. */
		size_t step = (size_t)orvane_libc_getpagesize() / sizeof(zilModeAtomicItem);
		int status =
		        zil_mode_atomic_resize(req, (size_t)req->size_items + (step ? step : 1));
		if (status != 0)
			return status;
	}
	zilModeAtomicItem *item = &req->items[req->cursor];
	item->object_id = object_id;
	item->property_id = property_id;
	item->value = value;
	item->cursor = req->cursor;
	/* Memory from realloc is not cleared, so every field is set here, the padding too. */
	item->pad = 0;
	req->cursor++;
	return (int)req->cursor;
}

void zilModeAtomicFree(zilModeAtomicRequest *req)
{
	if (!req)
		return;
	zilFree(req->items);
	zilFree(req);
}
