/* Committing an atomic request: the items are de-duplicated (of several
 * values for one property of one object the one added last remains), sorted
 * by object, property and insertion index, and sent as one request of
 * per-object arrays. The caller's request is not changed. */
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "block.h"
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

int compare_u32(uint32_t a, uint32_t b)
{
	return (a > b) - (a < b);
}

int compare_items(void const *pa, void const *pb)
{
	auto const *a = static_cast<zilModeAtomicItem const *>(pa);
	auto const *b = static_cast<zilModeAtomicItem const *>(pb);
	int c = compare_u32(a->object_id, b->object_id);

	if (c == 0)
		c = compare_u32(a->property_id, b->property_id);
	if (c == 0)
		c = compare_u32(a->cursor, b->cursor);
	return c;
}

uint32_t slot_of(zilModeAtomicItem const &item, unsigned bits)
{
	uint64_t key = (uint64_t{item.object_id} << 32) | item.property_id;
	return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

/* Keeps in place, for each (object, property), the item with the highest
 * insertion index; the survivors keep the order of their first occurrence.
 * Linear in the number of items, through an open-addressing table of
 * positions. Returns the number kept; Failure ENOMEM when the table cannot
 * be allocated. */
uint32_t keep_last_values(zilModeAtomicItem *items, uint32_t count)
{
	unsigned bits = 4;
	while (bits < 32 && (uint64_t{1} << bits) < uint64_t{count} * 2)
		bits++;
	uint32_t mask = static_cast<uint32_t>((uint64_t{1} << bits) - 1);
	auto slots = array<uint32_t>(std::size_t{mask} + 1);

	uint32_t kept = 0;
	for (uint32_t i = 0; i < count; i++) {
		zilModeAtomicItem const &item = items[i];

		for (uint32_t s = slot_of(item, bits);; s = (s + 1) & mask) {
			if (slots[s] == 0) {
				items[kept] = item;
				slots[s] = ++kept;
				break;
			}
			zilModeAtomicItem &seen = items[slots[s] - 1];
			if (seen.object_id == item.object_id &&
			    seen.property_id == item.property_id) {
				if (item.cursor >= seen.cursor)
					seen = item;
				break;
			}
		}
	}
	return kept;
}

uint32_t count_objects(zilModeAtomicRequest const &sorted)
{
	uint32_t count = 0;
	for (uint32_t i = 0; i < sorted.cursor; i++)
		if (i == 0 || sorted.items[i].object_id != sorted.items[i - 1].object_id)
			count++;
	return count;
}

/* Sends the sorted, de-duplicated items as per-object arrays. */
int send(int fd, zilModeAtomicRequest const &sorted, uint32_t flags, void *user_data)
{
	uint32_t count_objs = count_objects(sorted);
	auto objs = array<uint32_t>(count_objs);
	auto count_props = array<uint32_t>(count_objs);
	auto props = array<uint32_t>(sorted.cursor);
	auto prop_values = array<uint64_t>(sorted.cursor);

	uint32_t obj = 0;
	for (uint32_t i = 0; i < sorted.cursor; i++) {
		zilModeAtomicItem const &item = sorted.items[i];

		if (i != 0 && item.object_id != sorted.items[i - 1].object_id)
			obj++;
		objs[obj] = item.object_id;
		count_props[obj]++;
		props[i] = item.property_id;
		prop_values[i] = item.value;
	}

	zil_mode_atomic rec{};
	rec.flags = flags;
	rec.count_objs = count_objs;
	rec.objs_ptr = address(objs.get());
	rec.count_props_ptr = address(count_props.get());
	rec.props_ptr = address(props.get());
	rec.prop_values_ptr = address(prop_values.get());
	rec.user_data = address(user_data);
	return status_request(fd, ZIL_IOCTL_MODE_ATOMIC, rec);
}

} // namespace

extern "C" int zilModeAtomicCommit(int fd, const zilModeAtomicRequest *req, uint32_t flags,
                                   void *user_data)
{
	if (!req)
		return -EINVAL;
	if (req->cursor == 0)
		return 0;

	std::unique_ptr<zilModeAtomicRequest, void (*)(zilModeAtomicRequest *)> sorted(
	        zilModeAtomicDuplicate(req), zilModeAtomicFree);
	if (!sorted)
		return -ENOMEM;
	/* A failed allocation of the table or the arrays: -1 with errno ENOMEM. */
	return guarded(
	        [&] {
		        sorted->cursor = keep_last_values(sorted->items, sorted->cursor);
		        std::qsort(sorted->items, sorted->cursor, sizeof *sorted->items,
		                   compare_items);
		        return send(fd, *sorted, flags, user_data);
	        },
	        -1);
}
