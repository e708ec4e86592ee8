/*
 * Bucket of a hash table key: every byte of the key, least significant first
 * and up to its most significant non-zero byte, is mapped through a table of
 * 256 random words and folded in with h = 2h + word.
 */
#ifndef ZIL_UTIL_HASH_KEY_H
#define ZIL_UTIL_HASH_KEY_H

#include <stdatomic.h>
#include <stdint.h>

#include "zil_utils.h"

/* The process-wide byte table and its filled flag; use zil_hash_bucket. */
extern uint64_t zil_hash_byte_table[256];
extern atomic_int zil_hash_byte_table_filled;

/* Fills the byte table once per process; safe when threads call it together. */
void zil_hash_fill_byte_table(void);

/* The bucket (0 ... ZIL_HASH_SIZE - 1) of key. */
static inline unsigned zil_hash_bucket(uint64_t key)
{
	uint64_t h = 0;

	if (!atomic_load_explicit(&zil_hash_byte_table_filled, memory_order_acquire))
		zil_hash_fill_byte_table();
	if (key == 0)
		return 0;
	do {
		h = 2 * h + zil_hash_byte_table[key & 0xFF];
		key >>= 8;
	} while (key != 0);
	return (unsigned)(h & (ZIL_HASH_SIZE - 1));
}

#endif /* ZIL_UTIL_HASH_KEY_H */
