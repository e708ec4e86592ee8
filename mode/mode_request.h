/*
 * The request side that every mode-setting function shares: issuing a
 * request record, turning the result into a status, addresses of caller
 * arrays inside records, and arrays sized by a device's counts.
 */
#ifndef ZIL_MODE_REQUEST_H
#define ZIL_MODE_REQUEST_H

#include <stddef.h>
#include <stdint.h>

/* The status of a finished request: its result when not negative, else the
 * negated errno. */
int zil_mode_status(int result);

/* Issues one request and returns its status. */
int zil_mode_request(int fd, unsigned long request, void *record);

/* The 64-bit address of a caller array as records carry it (0 for null). */
uint64_t zil_mode_address(const void *array);

/* A zero-filled array of count elements from zilMalloc; null for a count of
 * 0, and null with errno ENOMEM when the allocation fails or its size does
 * not fit one. */
void *zil_mode_alloc_array(uint32_t count, size_t elem_size);

/* The same for a size in bytes. */
void *zil_mode_alloc_bytes(size_t bytes);

#endif
