/*
 * The hash of a key: every byte of the key, least significant first and up
 * to its most significant non-zero byte, is mapped through a table of 256
 * random words and folded in with h = 2h + word.
 *
 * The byte table is filled once per process with the first 256 values of a
 * generator seeded with 37. call_once makes the filling safe when two
 * threads compute their first hash at the same moment; the filled flag
 * spares later hashes the call.
 */
#include <stdatomic.h>
#include <threads.h>

#include "hash_key.h"
#include "random_state.h"

#define HASH_BYTE_TABLE_SEED 37

static uint64_t byte_table[256];
static atomic_int byte_table_filled;
static once_flag byte_table_once = ONCE_FLAG_INIT;

static void fill_byte_table(void)
{
	zilRandomState generator;

	zil_random_init(&generator, HASH_BYTE_TABLE_SEED);
	for (int i = 0; i < 256; i++)
		byte_table[i] = zilRandom(&generator);
	atomic_store_explicit(&byte_table_filled, 1, memory_order_release);
}

unsigned zil_hash_bucket(uint64_t key)
{
	uint64_t h = 0;

	if (!atomic_load_explicit(&byte_table_filled, memory_order_acquire))
		call_once(&byte_table_once, fill_byte_table);
	if (key == 0)
		return 0;
	do {
		h = 2 * h + byte_table[key & 0xFF];
		key >>= 8;
	} while (key != 0);
	return (unsigned)(h & (ZIL_HASH_SIZE - 1));
}
