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

} // namespace Orvane

#endif
