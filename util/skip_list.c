/*
 * Skip list: an ordered map of 64-bit keys. Every level is a singly linked
 * list in ascending key order, each level a sparser express lane over the one
 * below; the head entry sorts before all others and is linked at every level.
 */
#include <stddef.h>

#include "skip_list_level.h"
#include "zil_core.h"
#include "zil_utils.h"

_Static_assert(sizeof(zilSkipList) == 32, "skip list size");
_Static_assert(offsetof(zilSkipList, magic) == 0, "magic comes first");
_Static_assert(offsetof(zilSkipList, level) == 8, "level");
_Static_assert(offsetof(zilSkipList, count) == 12, "count");
_Static_assert(offsetof(zilSkipList, head) == 16, "head");
_Static_assert(offsetof(zilSkipList, cursor) == 24, "cursor");

_Static_assert(sizeof(zilSLEntry) == 32, "skip list entry size");
_Static_assert(offsetof(zilSLEntry, magic) == 0, "magic comes first");
_Static_assert(offsetof(zilSLEntry, key) == 8, "key");
_Static_assert(offsetof(zilSLEntry, value) == 16, "value");
_Static_assert(offsetof(zilSLEntry, levels) == 24, "levels");
_Static_assert(offsetof(zilSLEntry, forward) == 32, "forward");

static zilSkipList *live_list(void *list)
{
	zilSkipList *l = list;

	return l && l->magic == ZIL_SL_MAGIC ? l : NULL;
}

static zilSLEntry *new_entry(uint64_t key, void *value, int levels)
{
	zilSLEntry *e = zilMalloc((int)(sizeof(*e) + (size_t)levels * sizeof(e->forward[0])));

	if (e) {
		e->magic = ZIL_SL_ENTRY_MAGIC;
		e->key = key;
		e->value = value;
		e->levels = levels;
	}
	return e;
}

static void free_entry(zilSLEntry *e)
{
	e->magic = ZIL_SL_FREED_MAGIC;
	zilFree(e);
}

/* Fills update[0 ... level] with the last entry of each level whose key is
 * below key (or the head) and returns the first entry at or above key at
 * level 0, null when there is none. */
static zilSLEntry *search(zilSkipList *l, uint64_t key, zilSLEntry **update)
{
	zilSLEntry *x = l->head;

	for (int i = l->level; i >= 0; i--) {
		while (x->forward[i] && x->forward[i]->key < key)
			x = x->forward[i];
		update[i] = x;
	}
	return x->forward[0];
}

void *zilSLCreate(void)
{
	zilSkipList *l = zilMalloc(sizeof(*l));

	if (!l)
		return NULL;
	l->head = new_entry(0, NULL, ZIL_SL_MAX_LEVEL + 1);
	if (!l->head) {
		zilFree(l);
		return NULL;
	}
	l->magic = ZIL_SL_MAGIC;
	return l;
}

int zilSLDestroy(void *list)
{
	zilSkipList *l = live_list(list);

	if (!l)
		return -1;
	/* Check every entry before freeing any, so that a damaged list is
	 * left whole instead of half freed. */
	for (zilSLEntry *e = l->head; e; e = e->forward[0]) {
		if (e->magic != ZIL_SL_ENTRY_MAGIC)
			return -1;
	}
	for (zilSLEntry *e = l->head, *next; e; e = next) {
		next = e->forward[0];
		free_entry(e);
	}
	l->magic = ZIL_SL_FREED_MAGIC;
	zilFree(l);
	return 0;
}

int zilSLInsert(void *list, unsigned long key, void *value)
{
	zilSkipList *l = live_list(list);
	zilSLEntry *update[ZIL_SL_MAX_LEVEL + 1];
	zilSLEntry *e;
	int level, list_level;

	if (!l)
		return -1;
	e = search(l, key, update);
	if (e && e->key == key)
		return 1;
	level = zil_sl_draw_level();
	list_level = l->level;
	if (level > list_level) {
		/* A new level grows the list by one level at most. */
		level = ++list_level;
		update[level] = l->head;
	}
	e = new_entry(key, value, level + 1);
	if (!e)
		return -1;
	l->level = list_level;
	for (int i = 0; i <= level; i++) {
		e->forward[i] = update[i]->forward[i];
		update[i]->forward[i] = e;
	}
	l->count++;
	return 0;
}

int zilSLDelete(void *list, unsigned long key)
{
	zilSkipList *l = live_list(list);
	zilSLEntry *update[ZIL_SL_MAX_LEVEL + 1];
	zilSLEntry *e;

	if (!l)
		return -1;
	e = search(l, key, update);
	if (!e || e->key != key)
		return 1;
	for (int i = 0; i <= l->level; i++) {
		if (update[i]->forward[i] == e)
			update[i]->forward[i] = e->forward[i];
	}
	free_entry(e);
	while (l->level > 0 && !l->head->forward[l->level])
		l->level--;
	l->count--;
	return 0;
}

int zilSLLookup(void *list, unsigned long key, void **value)
{
	zilSkipList *l = live_list(list);
	zilSLEntry *update[ZIL_SL_MAX_LEVEL + 1];
	zilSLEntry *e;

	*value = NULL;
	if (!l)
		return -1;
	e = search(l, key, update);
	if (!e || e->key != key)
		return -1;
	*value = e;
	return 0;
}

int zilSLLookupNeighbors(void *list, unsigned long key, unsigned long *prev_key, void **prev_value,
                         unsigned long *next_key, void **next_value)
{
	zilSkipList *l = live_list(list);
	zilSLEntry *update[ZIL_SL_MAX_LEVEL + 1];
	zilSLEntry *next;

	*prev_key = *next_key = key;
	*prev_value = *next_value = NULL;
	if (!l)
		return 0;
	next = search(l, key, update);
	*prev_key = update[0]->key;
	*prev_value = update[0]->value;
	if (!next)
		return 1;
	*next_key = next->key;
	*next_value = next->value;
	return 2;
}

int zilSLFirst(void *list, unsigned long *key, void **value)
{
	zilSkipList *l = live_list(list);

	if (!l)
		return -1;
	l->cursor = l->head->forward[0];
	return zilSLNext(l, key, value);
}

int zilSLNext(void *list, unsigned long *key, void **value)
{
	zilSkipList *l = live_list(list);

	if (!l)
		return -1;
	if (!l->cursor)
		return 0;
	*key = l->cursor->key;
	*value = l->cursor->value;
	l->cursor = l->cursor->forward[0];
	return 1;
}
