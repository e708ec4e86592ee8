/*
 * The byte table of the hash: filled once per process with the first 256
 * values of a generator seeded with 37. pthread_once makes the filling safe
 * when two threads compute their first hash at the same moment; the filled
 * flag spares later hashes the call.
 */
#include <pthread.h>

#include "hash_key.h"
#include "random_state.h"

#define HASH_BYTE_TABLE_SEED 37

uint64_t zil_hash_byte_table[256];
atomic_int zil_hash_byte_table_filled;

static pthread_once_t byte_table_once = PTHREAD_ONCE_INIT;

static void fill_byte_table(void)
{
	zilRandomState generator;

	zil_random_init(&generator, HASH_BYTE_TABLE_SEED);
	for (int i = 0; i < 256; i++)
		zil_hash_byte_table[i] = zilRandom(&generator);
	atomic_store_explicit(&zil_hash_byte_table_filled, 1, memory_order_release);
}

void zil_hash_fill_byte_table(void)
{
	pthread_once(&byte_table_once, fill_byte_table);
}
