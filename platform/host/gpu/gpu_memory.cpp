/*
 * Host_memory: a host dataspace mapped for the GPU service's own accesses.
 */
#include "host/gpu/gpu_memory.h"

#include "orvane/exception.h"
#include "host/memory/dataspace_object.h"

namespace Gpu
{

Host_memory::Host_memory(std::size_t size, char const *name)
    : _ds(Orvane::Host::alloc_dataspace(size, name))
{
	Orvane::Host::Dataspace_object *object = Orvane::Host::dataspace_object(_ds);
	/* the dataspace's own view, which lives as long as it */
	std::uint8_t *const local = object ? object->view() : nullptr;
	if (!local)
		throw Orvane::Out_of_ram();
	_local = local;
	_size = object->size();
}

Host_memory::~Host_memory() = default;

} // namespace Gpu
