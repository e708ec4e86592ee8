/*
 * Memory of the simulated GPU: a host dataspace that the GPU service maps
 * once for its own accesses (the engine's view of VRAM, the writable view of
 * an information block). Clients reach the same pages through the region
 * map. The mapping lives as long as the object; the object is shared by the
 * sessions that own or imported it, by their GPU mappings and by batches in
 * flight, so memory never goes away under the engine.
 */
#ifndef ORVANE_HOST_GPU_MEMORY_H
#define ORVANE_HOST_GPU_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "orvane/dataspace.h"

namespace Gpu
{

class Host_memory
{
	Orvane::Dataspace_capability _ds;
	std::uint8_t *_local = nullptr;
	std::size_t _size = 0;

public:
	/* Allocates a zero-filled dataspace of at least size bytes and maps it;
	 * raises Orvane::Out_of_ram when the host refuses either. */
	Host_memory(std::size_t size, char const *name);
	~Host_memory();

	Host_memory(Host_memory const &) = delete;
	Host_memory &operator=(Host_memory const &) = delete;

	Orvane::Dataspace_capability const &dataspace() const { return _ds; }
	std::uint8_t *local() const { return _local; }
	std::size_t size() const { return _size; }
};

} // namespace Gpu

#endif
