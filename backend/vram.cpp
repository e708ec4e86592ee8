/*
 * VRAM chunks and their allocator.
 */
#include "vram.h"

#include <algorithm>

#include "orvane/dataspace.h"
#include "orvane/log.h"

namespace Gpu
{

Vram::Vram(Connection &gpu, Orvane::Allocator &md_alloc, Orvane::Id_space<Vram> &space,
           std::uint64_t size)
    : elem(*this, space), cap(gpu.alloc_vram(elem.id().value, size)), range(&md_alloc)
{
	std::size_t const ds_size =
	        Orvane::dataspace_size(Orvane::static_cap_cast<Orvane::Dataspace>(cap));
	if (!range.add_range(0, ds_size))
		Orvane::warning("unable to initialize Gpu::Vram allocator");
}

Vram_allocation Vram::alloc(std::uint64_t size)
{
	/* a full chunk answers without a search */
	if (range.avail() < size)
		return {};
	std::optional<Orvane::Allocator_avl_base::addr_t> const offset =
	        range.alloc_aligned(size, PAGE_LOG2);
	if (!offset)
		return {};
	return Vram_allocation{id(), cap, *offset, size};
}

Vram_allocator::Teardown_list::~Teardown_list()
{
	while (head) {
		Vram *const chunk = head;
		head = chunk->teardown_next;
		Orvane::destroy(md_alloc, chunk);
	}
}

Vram_allocator::~Vram_allocator()
{
	_space.for_each([&](Vram &chunk) {
		chunk.teardown_next = _teardown.head;
		_teardown.head = &chunk;
	});
}

Vram_allocation Vram_allocator::alloc(std::uint64_t size)
{
	/* no chunk can hold an empty range */
	if (size == 0)
		return {};

	/*
	 * The chunks in id order, the first that has room wins, for buffers
	 * larger than a chunk too: a chunk made for an earlier large buffer
	 * serves the next one once it is free again.
	 */
	for (Vram_id id = _first_with_room; id < _id_end; id++) {
		Vram *const chunk = _chunk(id);
		bool const full = !chunk || chunk->range.avail() == 0;
		if (full && id == _first_with_room) {
			_first_with_room = id + 1;
			continue;
		}
		Vram_allocation const result = chunk ? chunk->alloc(size) : Vram_allocation{};
		if (result.valid())
			return result;
	}

	/* none has room: a chunk of 16 MiB, or of the buffer's size when it is
	 * larger; the registry's mutex is not held here, the chunk takes it */
	Vram &chunk = *Orvane::create<Vram>(_md_alloc, _gpu, _md_alloc, _space,
	                                    std::max(size, Vram::CHUNK_SIZE));
	_first_with_room = std::min(_first_with_room, chunk.id());
	_id_end = std::max(_id_end, chunk.id() + 1);
	return chunk.alloc(size);
}

Vram *Vram_allocator::_chunk(Vram_id id)
{
	return _space.find({id});
}

void Vram_allocator::free(Vram_allocation const &allocation)
{
	Vram *const chunk = _chunk(allocation.id);
	if (!chunk) {
		Orvane::error("free", ": id ", allocation.id, " invalid");
		return;
	}
	chunk->range.free(allocation.offset);
	_first_with_room = std::min(_first_with_room, allocation.id);
}

} // namespace Gpu
