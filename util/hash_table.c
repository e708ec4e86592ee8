/*
 * Hash table: 512 buckets of singly linked chains, most recently found entry
 * first. The table never grows.
 */
#include <stddef.h>

#include "hash_key.h"
#include "zil_core.h"
#include "zil_utils.h"

/* Maps integer keys to caller-supplied pointers. Lookup, insert and delete first check the table's
   magic, pick a chain with zil_hash_bucket and then go through find, which updates the counters
   and relinks a found entry. Even a lookup therefore writes to the table, so threads sharing one
   need outside locking. Walks with zilHashFirst and zilHashNext use a single cursor stored in the
   table, so only one walk can be under way at a time. */
_Static_assert(sizeof(zilHashEntry) == 24, "hash entry size");
_Static_assert(offsetof(zilHashEntry, key) == 0, "key");
_Static_assert(offsetof(zilHashEntry, value) == 8, "value");
_Static_assert(offsetof(zilHashEntry, next) == 16, "next");

_Static_assert(sizeof(zilHashTable) == 4144, "hash table size");
_Static_assert(offsetof(zilHashTable, magic) == 0, "magic comes first");
_Static_assert(offsetof(zilHashTable, found_at_head_count) == 8, "found at head");
_Static_assert(offsetof(zilHashTable, found_deeper_count) == 16, "found deeper");
_Static_assert(offsetof(zilHashTable, not_found_count) == 24, "not found");
_Static_assert(offsetof(zilHashTable, buckets) == 32, "buckets");
_Static_assert(offsetof(zilHashTable, cursor_bucket) == 4128, "cursor bucket");
_Static_assert(offsetof(zilHashTable, cursor_entry) == 4136, "cursor entry");

static zilHashTable *live_table(void *table)
{
	zilHashTable *t = table;

	return t && t->magic == ZIL_HASH_MAGIC ? t : NULL;
}

/* The entry of key in the chain at head, moved to the head of the chain;
 * null when absent. */
static zilHashEntry *find(zilHashTable *t, zilHashEntry **head, uint64_t key)
{
	zilHashEntry *prev = NULL;

	for (zilHashEntry *e = *head; e; prev = e, e = e->next) {
		if (e->key != key)
			continue;
		if (!prev) {
			t->found_at_head_count++;
		} else {
			/* Unlinks e before its next pointer is overwritten below; in a chain A, B, C a search
			   for C leaves C, A, B. */
			prev->next = e->next;
			e->next = *head;
			*head = e;
			t->found_deeper_count++;
		}
		return e;
	}
	t->not_found_count++;
	return NULL;
}

void *zilHashCreate(void)
{
	zilHashTable *t = zilMalloc(sizeof(*t));

	if (t)
		t->magic = ZIL_HASH_MAGIC;
	return t;
}

int zilHashDestroy(void *table)
{
	zilHashTable *t = live_table(table);

	if (!t)
		return -1;
	for (int i = 0; i < ZIL_HASH_SIZE; i++) {
		zilHashEntry *e = t->buckets[i];

		while (e) {
			/* Read before the free, since e can't be touched afterwards. */
			zilHashEntry *next = e->next;

			zilFree(e);
			e = next;
		}
	}
	t->magic = 0;
	zilFree(t);
	return 0;
}

int zilHashLookup(void *table, unsigned long key, void **value)
{
	zilHashTable *t = live_table(table);
	zilHashEntry *e;

	if (!t)
		return -1;
	e = find(t, &t->buckets[zil_hash_bucket(key)], key);
	if (!e)
		return 1;
	*value = e->value;
	return 0;
}

/* Returns 0 when the entry was added, 1 when the key already exists, in which case its stored
   value is kept, and -1 for a dead table or a failed allocation. */
int zilHashInsert(void *table, unsigned long key, void *value)
{
	zilHashTable *t = live_table(table);
	zilHashEntry **head;
	zilHashEntry *e;

	if (!t)
		return -1;
	head = &t->buckets[zil_hash_bucket(key)];
	if (find(t, head, key))
		return 1;
	e = zilMalloc(sizeof(*e));
	if (!e)
		return -1;
	e->key = key;
	e->value = value;
	e->next = *head;
	*head = e;
	return 0;
}

int zilHashDelete(void *table, unsigned long key)
{
	zilHashTable *t = live_table(table);
	zilHashEntry **head;
	zilHashEntry *e;

	if (!t)
		return -1;
	head = &t->buckets[zil_hash_bucket(key)];
	e = find(t, head, key);
	if (!e)
		return 1;
	/* find() has moved the entry to the head of its chain. */
	*head = e->next;
	zilFree(e);
	return 0;
}

int zilHashFirst(void *table, unsigned long *key, void **value)
{
	zilHashTable *t = live_table(table);

	if (!t)
		return -1;
	t->cursor_bucket = 0;
	t->cursor_entry = t->buckets[0];
	return zilHashNext(t, key, value);
}

int zilHashNext(void *table, unsigned long *key, void **value)
{
	zilHashTable *t = table;

	if (!t)
		return 0;
	while (!t->cursor_entry) {
		/* The index stays on the last bucket once the walk ends, so further calls keep returning
		   0. */
		if (t->cursor_bucket < 0 || t->cursor_bucket >= ZIL_HASH_SIZE - 1)
			return 0;
		t->cursor_entry = t->buckets[++t->cursor_bucket];
	}
	*key = t->cursor_entry->key;
	*value = t->cursor_entry->value;
	/* Steps past the returned entry at once, so the caller can delete that entry and still
	   continue the walk. */
	t->cursor_entry = t->cursor_entry->next;
	return 1;
}
