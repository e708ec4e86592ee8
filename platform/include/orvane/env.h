/*
 * Orvane::Env: what the framework gives a component: its RAM allocator and
 * its local region map. There is one per process (vfs_gpu_env()).
 */
#ifndef ORVANE_PLATFORM_ENV_H
#define ORVANE_PLATFORM_ENV_H

#include <cstddef>

#include "orvane/dataspace.h"
#include "orvane/region_map.h"

namespace Orvane
{

/* Allocates RAM dataspaces from the component's own budget; alloc raises
 * Out_of_ram when the budget cannot cover the size. */
class Ram_allocator
{
public:
	virtual ~Ram_allocator() = default;
	virtual Dataspace_capability alloc(std::size_t size) = 0;
	virtual void free(Dataspace_capability const &ds) = 0;
};

class Env
{
public:
	virtual ~Env() = default;
	virtual Ram_allocator &ram() = 0;
	virtual Region_map &rm() = 0;
};

} // namespace Orvane

#endif
