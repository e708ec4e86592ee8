/*
 * Host_memory: a host dataspace mapped for the GPU service's own accesses.
 */
#include "host/gpu/gpu_memory.h"

#include <sys/mman.h>

#include "orvane/exception.h"
#include "host/memory/dataspace_object.h"

namespace Gpu
{

Host_memory::Host_memory(std::size_t size, char const *name)
    : _ds(Orvane::Host::alloc_dataspace(size, name))
{
	Orvane::Host::Dataspace_object *object = Orvane::Host::dataspace_object(_ds);
	if (!object)
		throw Orvane::Out_of_ram();
	void *local = ::mmap(nullptr, object->size(), PROT_READ | PROT_WRITE, MAP_SHARED,
	                     object->fd(), 0);
	if (local == MAP_FAILED)
		throw Orvane::Out_of_ram();
	_local = static_cast<std::uint8_t *>(local);
	_size = object->size();
}

Host_memory::~Host_memory()
{
	if (_local)
		::munmap(_local, _size);
}

} // namespace Gpu
