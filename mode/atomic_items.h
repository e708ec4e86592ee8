/*
 * The item arrays of atomic requests. They grow with the C library's
 * realloc, through zil_mode_realloc so that tests can make a growth fail,
 * and are released with zilFree.
 */
#ifndef ZIL_MODE_ATOMIC_ITEMS_H
#define ZIL_MODE_ATOMIC_ITEMS_H

#include <cstddef>

#include "zil_mode.h"

extern void *(*zil_mode_realloc)(void *block, std::size_t size);

namespace Zil::Mode
{

/* Resizes req's items to size items; on failure the request is unchanged
 * and -ENOMEM returned. */
int resize_items(zilModeAtomicRequest &req, std::size_t size) noexcept;

} // namespace Zil::Mode

#endif
