/*
 * Bucket of a hash table key, from the process-wide byte table.
 */
#ifndef ZIL_UTIL_HASH_KEY_H
#define ZIL_UTIL_HASH_KEY_H

#include <stdint.h>

/* The bucket (0 ... ZIL_HASH_SIZE - 1) of key. Fills the byte table on the
 * first call in the process; safe when threads make that call together. */
unsigned zil_hash_bucket(uint64_t key);

#endif /* ZIL_UTIL_HASH_KEY_H */
