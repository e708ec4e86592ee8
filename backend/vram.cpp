/*
 * VRAM chunks and their allocator.
 */
#include "vram.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>

#include "orvane/dataspace.h"
#include "orvane/log.h"

namespace Gpu
{

namespace
{

/*
 * What fork did to this process: the forks into a child on the way from
 * the first process to this one (each child counts one more than its
 * parent, so a chunk made by an ancestor counts less), and every fork the
 * process took part in, as parent or child.
 */
std::atomic<std::uint64_t> process_forks{0};
std::atomic<std::uint64_t> all_forks{0};

void count_fork_in_parent()
{
	all_forks.fetch_add(1, std::memory_order_relaxed);
}

void count_fork_in_child()
{
	process_forks.fetch_add(1, std::memory_order_relaxed);
	all_forks.fetch_add(1, std::memory_order_relaxed);
}

void follow_forks()
{
	static bool const installed =
	        pthread_atfork(nullptr, count_fork_in_parent, count_fork_in_child) == 0;
	(void)installed;
}

std::uint64_t this_process()
{
	return process_forks.load(std::memory_order_relaxed);
}

/* Ranges above this are cleared by giving their pages back. */
constexpr std::uint64_t write_clear_max = Vram::CHUNK_SIZE;

} // namespace

Vram::Vram(Connection &gpu, Orvane::Allocator &md_alloc, Orvane::Id_space<Vram> &space,
           std::uint64_t size)
    : elem(*this, space), cap(gpu.alloc_vram(elem.id().value, size)), range(&md_alloc),
      process(this_process()), forks(all_forks.load(std::memory_order_relaxed))
{
	try {
		std::size_t const ds_size =
		        Orvane::dataspace_size(Orvane::static_cap_cast<Orvane::Dataspace>(cap));
		if (!range.add_range(0, ds_size))
			Orvane::warning("unable to initialize Gpu::Vram allocator");
	} catch (...) {
		/* the chunk is not made: the session must not keep its VRAM
		 * under an id that the registry hands out again */
		try {
			gpu.free_vram(elem.id().value);
		} catch (...) {
		}
		throw;
	}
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

bool Vram::own() const
{
	return process == this_process();
}

bool Vram::shared() const
{
	return forks != all_forks.load(std::memory_order_relaxed);
}

bool Vram::clear(Vram_allocation const &allocation)
{
	auto const ds = Orvane::static_cap_cast<Orvane::Dataspace>(cap);
	if (allocation.size > write_clear_max &&
	    Orvane::clear_dataspace(ds, allocation.offset, allocation.size,
	                            Orvane::Dataspace_clear::RELEASE))
		return true;
	return Orvane::clear_dataspace(ds, allocation.offset, allocation.size,
	                               Orvane::Dataspace_clear::WRITE);
}

Vram_allocator::Vram_allocator(Connection &gpu, Orvane::Allocator &md_alloc)
    : _gpu(gpu), _md_alloc(md_alloc), _process(this_process())
{
	follow_forks();
}

void Vram_allocator::_follow_fork()
{
	if (_process == this_process())
		return;
	/* a child of fork: every chunk so far is the parent's memory */
	_process = this_process();
	_first_with_room = _id_end;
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
	_follow_fork();

	/*
	 * The chunks in id order, the first that has room wins, for buffers
	 * larger than a chunk too: a chunk made for an earlier large buffer
	 * serves the next one once it is free again.
	 */
	for (Vram_id id = _first_with_room; id < _id_end; id++) {
		Vram *const chunk = _chunk(id);
		bool const full = !chunk || !chunk->own() || chunk->range.avail() == 0;
		if (full && id == _first_with_room) {
			_first_with_room = id + 1;
			continue;
		}
		Vram_allocation const result = full ? Vram_allocation{} : chunk->alloc(size);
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

void Vram_allocator::free(Vram_allocation const &allocation, bool written)
{
	Vram *const chunk = _chunk(allocation.id);
	if (!chunk) {
		Orvane::error("free", ": id ", allocation.id, " invalid");
		return;
	}
	_follow_fork();
	/* the parent's memory: its buffers there are the parent's to clear */
	if (!chunk->own())
		return;
	if ((written || chunk->shared()) && !chunk->clear(allocation)) {
		Orvane::warning("VRAM range of ", allocation.size / 1024, "KB in chunk ",
		                allocation.id, " could not be cleared: kept out of use");
		return;
	}
	chunk->range.free(allocation.offset);
	_first_with_room = std::min(_first_with_room, allocation.id);
}

} // namespace Gpu
