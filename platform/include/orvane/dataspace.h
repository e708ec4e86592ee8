/*
 * Dataspaces: memory objects that a service hands out by capability and
 * that the region map attaches to the local address space.
 */
#ifndef ORVANE_PLATFORM_DATASPACE_H
#define ORVANE_PLATFORM_DATASPACE_H

#include <cstddef>

#include "orvane/capability.h"

namespace Orvane
{

struct Dataspace {
};
using Dataspace_capability = Capability<Dataspace>;

/* The size that the dataspace reports; 0 for an invalid capability or one
 * that names no dataspace. Any thread. */
std::size_t dataspace_size(Dataspace_capability const &ds);

/* How clear_dataspace makes a range read as zero. */
enum class Dataspace_clear {
	WRITE,   /* writes zeros: the pages stay in memory, cheap to use again */
	RELEASE, /* gives the pages back to the platform: they read as zero and
	          * come back, zero-filled, on the next touch */
};

/* Makes the bytes [offset, offset + size) of the dataspace read as zero
 * through every attachment of it and for every holder of its capability
 * (offset and size multiples of 4096). True when done; false for an invalid
 * capability or a range outside the dataspace, and for RELEASE also when the
 * platform cannot give pages back (WRITE then does the job). Any thread; the
 * caller keeps everyone else off the range meanwhile. */
bool clear_dataspace(Dataspace_capability const &ds, std::size_t offset, std::size_t size,
                     Dataspace_clear how);

} // namespace Orvane

#endif
