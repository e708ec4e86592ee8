/*
 * libzil utility containers: a random number generator, a fixed-size hash
 * table and a skip list. Each live record carries a magic word in its first
 * field; the checking operations answer a wrong magic with -1.
 *
 * The containers take no locks: a record is used by one thread at a time.
 * Records are created by their Create function and released by their Destroy
 * function; values stored in a container belong to the caller.
 */
#ifndef ZIL_UTILS_H
#define ZIL_UTILS_H

#include <stdint.h>

#include "zil_export.h"

ZIL_BEGIN_DECLS

/* ---- Random number generator --------------------------------------------
 *
 * The minimal standard multiplicative congruential generator: multiplier
 * 48271, modulus 2^31 - 1, computed with Schrage's factorisation. Every
 * value lies in 1 ... 2147483646.
 */

#define ZIL_RANDOM_MAGIC 0xFEEDBEEFu

/* Generator state: seven 64-bit words. */
typedef struct zilRandomState {
	uint64_t magic;   /* ZIL_RANDOM_MAGIC */
	uint64_t a;       /* multiplier, 48271 */
	uint64_t m;       /* modulus, 2147483647 */
	uint64_t q;       /* m / a, 44488 */
	uint64_t r;       /* m % a, 3399 */
	uint64_t check;   /* 10,000th value after seed 1: 399268537 */
	uint64_t current; /* the state, and the last value returned */
} zilRandomState;

/* A new generator; seed 0 counts as 1, seeds above 2147483646 as 2147483646.
 * Null when out of memory. */
ZIL_EXPORT void *zilRandomCreate(unsigned long seed);
/* Releases the generator (null is ignored); always 0. */
ZIL_EXPORT int zilRandomDestroy(void *state);
/* Advances one step and returns the new value. */
ZIL_EXPORT unsigned long zilRandom(void *state);
/* Advances one step and returns the value divided by the modulus: strictly
 * between 0 and 1. */
ZIL_EXPORT double zilRandomDouble(void *state);

/* ---- Hash table -----------------------------------------------------------
 *
 * A chained hash table of 512 buckets from 64-bit keys to pointers. It never
 * grows; every entry that a lookup finds moves to the head of its chain.
 */

#define ZIL_HASH_MAGIC 0xDEADBEEFu
#define ZIL_HASH_SIZE 512

typedef struct zilHashEntry {
	uint64_t key;
	void *value;
	struct zilHashEntry *next; /* next entry of the same chain */
} zilHashEntry;

typedef struct zilHashTable {
	uint64_t magic;                       /* ZIL_HASH_MAGIC */
	uint64_t found_at_head_count;         /* lookups that found the key at the chain head */
	uint64_t found_deeper_count;          /* lookups that found it further down */
	uint64_t not_found_count;             /* lookups that did not find it */
	zilHashEntry *buckets[ZIL_HASH_SIZE]; /* chain heads, null when empty */
	int cursor_bucket;                    /* iteration cursor: bucket index */
	zilHashEntry *cursor_entry;           /* iteration cursor: next entry to return */
} zilHashTable;

/* A new empty table, or null when out of memory. */
ZIL_EXPORT void *zilHashCreate(void);
/* Frees every entry and the table: 0, or -1 for a wrong magic. */
ZIL_EXPORT int zilHashDestroy(void *table);
/* 0 with the value stored through value, 1 when absent, -1 for a wrong
 * magic. */
ZIL_EXPORT int zilHashLookup(void *table, unsigned long key, void **value);
/* 0 when added, 1 when the key is present (its value stays), -1 for a wrong
 * magic or when out of memory. */
ZIL_EXPORT int zilHashInsert(void *table, unsigned long key, void *value);
/* 0 when removed, 1 when absent, -1 for a wrong magic. */
ZIL_EXPORT int zilHashDelete(void *table, unsigned long key);
/* Starts an iteration over all entries, bucket by bucket: 1 with the first
 * entry, 0 for an empty table, -1 for a wrong magic. The table must not be
 * changed or searched until the iteration ends. */
ZIL_EXPORT int zilHashFirst(void *table, unsigned long *key, void **value);
/* 1 with the next entry, 0 once the iteration is exhausted. */
ZIL_EXPORT int zilHashNext(void *table, unsigned long *key, void **value);

/* ---- Skip list ------------------------------------------------------------
 *
 * An ordered map from 64-bit keys to pointers. Node levels are drawn from
 * one process-wide generator, so insertions into different lists must not
 * run at the same time either.
 */

#define ZIL_SL_MAGIC 0xFACADE00u
#define ZIL_SL_ENTRY_MAGIC 0x00FAB1EDu
#define ZIL_SL_FREED_MAGIC 0xDECEA5EDu
#define ZIL_SL_MAX_LEVEL 16

ZIL_FLEXIBLE_ARRAY_BEGIN
typedef struct zilSLEntry {
	uint64_t magic; /* ZIL_SL_ENTRY_MAGIC while in a list */
	uint64_t key;
	void *value;
	int levels;                   /* number of forward pointers */
	struct zilSLEntry *forward[]; /* forward[i]: next entry at level i */
} zilSLEntry;
ZIL_FLEXIBLE_ARRAY_END

typedef struct zilSkipList {
	uint64_t magic;     /* ZIL_SL_MAGIC while alive */
	int level;          /* highest level in use, 0 ... ZIL_SL_MAX_LEVEL */
	int count;          /* number of entries */
	zilSLEntry *head;   /* key 0, ZIL_SL_MAX_LEVEL + 1 forward pointers */
	zilSLEntry *cursor; /* iteration cursor: next entry to return */
} zilSkipList;

/* A new empty list, or null when out of memory. */
ZIL_EXPORT void *zilSLCreate(void);
/* Frees every entry and the list: 0, or -1 for a wrong magic of the list or
 * of one of its entries (then nothing is freed). */
ZIL_EXPORT int zilSLDestroy(void *list);
/* 0 when added, 1 when the key is present (its value stays), -1 for a wrong
 * magic or when out of memory. */
ZIL_EXPORT int zilSLInsert(void *list, unsigned long key, void *value);
/* 0 when removed, 1 when absent, -1 for a wrong magic. */
ZIL_EXPORT int zilSLDelete(void *list, unsigned long key);
/* 0 with the key's entry (a zilSLEntry) stored through value; -1 with null
 * stored when the key is absent or the magic is wrong. */
ZIL_EXPORT int zilSLLookup(void *list, unsigned long key, void **value);
/* The number of neighbours reported: the previous one is the last entry below
 * key (the head, key 0 with a null value, when there is none), the next one
 * the first entry at or above key. Neighbours not reported read key and a
 * null value. 0 for a wrong magic. */
ZIL_EXPORT int zilSLLookupNeighbors(void *list, unsigned long key, unsigned long *prev_key,
                                    void **prev_value, unsigned long *next_key, void **next_value);
/* Starts an iteration in ascending key order: 1 with the first entry, 0 for
 * an empty list, -1 for a wrong magic. */
ZIL_EXPORT int zilSLFirst(void *list, unsigned long *key, void **value);
/* 1 with the next entry, 0 at the end, -1 for a wrong magic. */
ZIL_EXPORT int zilSLNext(void *list, unsigned long *key, void **value);
/* Prints the list with all its links to standard output. */
ZIL_EXPORT void zilSLDump(void *list);

ZIL_END_DECLS

#endif /* ZIL_UTILS_H */
