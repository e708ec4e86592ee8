/*
 * The host's Orvane::Env: a RAM allocator handing out memory-file
 * dataspaces and the local region map, which attaches them with mmap. One
 * per process, created on first use and never destroyed.
 */
#ifndef ORVANE_HOST_ENV_H
#define ORVANE_HOST_ENV_H

#include "orvane/env.h"

namespace Orvane::Host
{

Env &env();

} // namespace Orvane::Host

#endif
