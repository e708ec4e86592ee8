/* Atomic requests: collecting (object, property, value) triples. */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "atomic_items.h"
#include "block.h"
#include "orvane/libc.h"
#include "zil_core.h"
#include "zil_mode.h"

using namespace Zil::Mode;

// Collects property changes in an array that grows on demand, for a later commit. The items below
// cursor are in use and size_items is the room; resize_items is the one place that changes the
// array of an existing request, and adding and merging call it before they write. The C entry
// points check for null requests, so resize_items can take a reference.
void *(*zil_mode_realloc)(void *block, std::size_t size) = std::realloc;

int Zil::Mode::resize_items(zilModeAtomicRequest &req, std::size_t size) noexcept
{
	if (size > UINT32_MAX || size > SIZE_MAX / sizeof(zilModeAtomicItem))
		return -ENOMEM;
	auto *items = static_cast<zilModeAtomicItem *>(
	        zil_mode_realloc(req.items, size * sizeof(zilModeAtomicItem)));
	if (!items && size != 0)
		return -ENOMEM;
	// Stored only after success: a failed realloc leaves the old block valid, and the request
	// still points to it.
	req.items = items;
	req.size_items = static_cast<uint32_t>(size);
	return 0;
}

extern "C" zilModeAtomicRequest *zilModeAtomicAlloc(void)
{
	// The zero-filled block is already a valid empty request: cursor and size_items are 0 and
	// items is null.
	return static_cast<zilModeAtomicRequest *>(try_bytes(sizeof(zilModeAtomicRequest)));
}

extern "C" zilModeAtomicRequest *zilModeAtomicDuplicate(const zilModeAtomicRequest *old)
{
	if (!old)
		return nullptr;
	Owned<zilModeAtomicRequest> req(zilModeAtomicAlloc());
	if (!req)
		return nullptr;
	req->cursor = old->cursor;
	req->size_items = old->size_items;
	if (old->size_items != 0) {
		// Owned frees just the request record, not its items. That is enough here, since the only
		// early return after this line is the one where items is null.
		req->items = try_array<zilModeAtomicItem>(old->size_items).release();
		if (!req->items)
			return nullptr;
		if (old->cursor != 0)
			std::memcpy(req->items, old->items,
			            old->cursor * sizeof(zilModeAtomicItem));
	}
	return req.release();
}

extern "C" int zilModeAtomicMerge(zilModeAtomicRequest *base, const zilModeAtomicRequest *augment)
{
	if (!base)
		return -EINVAL;
	if (!augment || augment->cursor == 0)
		return 0;

	uint64_t total = uint64_t{base->cursor} + augment->cursor;
	// Equal counts also go through the resize, which then sets the room to exactly total. A
	// failure returns before any item is written, so base keeps its contents.
	if (total >= base->size_items) {
		int status = resize_items(*base, total);
		if (status != 0)
			return status;
	}
	for (uint32_t i = 0; i < augment->cursor; i++) {
		zilModeAtomicItem &item = base->items[base->cursor + i];
		item = augment->items[i];
		item.cursor = base->cursor + i;
	}
	base->cursor = static_cast<uint32_t>(total);
	return 0;
}

extern "C" int zilModeAtomicGetCursor(const zilModeAtomicRequest *req)
{
	if (!req)
		return -EINVAL;
	return static_cast<int>(req->cursor);
}

extern "C" void zilModeAtomicSetCursor(zilModeAtomicRequest *req, int cursor)
{
	/* Only a position the request can hold: one beyond its items would make
	 * later adds and commits reach outside the array. */
	if (!req || cursor < 0 || static_cast<uint32_t>(cursor) > req->size_items)
		return;
	// Lowering the cursor drops the later items without freeing their room; the next add
	// overwrites the first of them and takes its position as index.
	req->cursor = static_cast<uint32_t>(cursor);
}

extern "C" int zilModeAtomicAddProperty(zilModeAtomicRequest *req, uint32_t object_id,
                                        uint32_t property_id, uint64_t value)
{
	if (!req || object_id == 0 || property_id == 0)
		return -EINVAL;
	if (req->cursor >= req->size_items) {
		std::size_t step = static_cast<std::size_t>(orvane_libc_getpagesize()) /
		                   sizeof(zilModeAtomicItem);
		int status = resize_items(*req, std::size_t{req->size_items} + (step ? step : 1));
		if (status != 0)
			return status;
	}
	zilModeAtomicItem &item = req->items[req->cursor];
	item.object_id = object_id;
	item.property_id = property_id;
	item.value = value;
	item.cursor = req->cursor;
	item.pad = 0;
	req->cursor++;
	// The new count, not the index of the item: the first add to an empty request returns 1.
	return static_cast<int>(req->cursor);
}

extern "C" void zilModeAtomicFree(zilModeAtomicRequest *req)
{
	if (!req)
		return;
	zilFree(req->items);
	zilFree(req);
}
