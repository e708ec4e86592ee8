/*
 * VRAM chunks of the main GPU session and the allocator that places buffer
 * ranges in them.
 *
 * Small buffers share chunks of 16 MiB, so the session sees one alloc_vram
 * per chunk; a buffer larger than that that fits in no existing chunk gets a
 * chunk of its own size. Chunks are registered by VRAM id, the id that also
 * names them towards the GPU session and towards every context session that
 * imports them. Chunks are not released while the backend lives; their
 * freed ranges serve later allocations of any size, so the VRAM held stays
 * at the high-water mark of use.
 *
 * A new range reads as zero: a chunk starts zero-filled, and a range that
 * may have been written is cleared when it is given back, before anyone
 * can get it again. Ranges up to 16 MiB are cleared by writing zeros, so
 * their pages stay in memory for the next buffer; larger ones give their
 * pages back to the platform.
 *
 * Chunks are memory that a child of fork shares with its parent. A child
 * never places a range in a chunk it inherited (nor clears or reuses one
 * given back there): it makes chunks of its own. A chunk that existed at
 * a fork is cleared at every release, since the other process may have
 * written it. Callers hold the backend lock.
 */
#ifndef ZIL_BACKEND_VRAM_H
#define ZIL_BACKEND_VRAM_H

#include <cstdint>

#include "orvane/allocator.h"
#include "orvane/framework/allocator_avl.h"
#include "orvane/framework/id_space.h"
#include "orvane/gpu_session.h"

namespace Gpu
{

/* A range of a chunk, held by a buffer; size 0 means no allocation. */
struct Vram_allocation {
	Vram_id id{0};
	Vram_capability cap{};
	std::uint64_t offset{0};
	std::uint64_t size{0};

	bool valid() const { return size != 0; }
};

/* One VRAM allocation of the main session, sub-allocated in 4 KiB pages. */
struct Vram {
	static constexpr std::uint64_t CHUNK_SIZE = 0x1000000; /* 16 MiB */
	static constexpr unsigned PAGE_LOG2 = 12;

	/* the described members, in their order */
	Orvane::Id_space<Vram>::Element elem;
	Vram_capability cap;
	Orvane::Allocator_avl range;

	/* additions: the link of the allocator's teardown list, the process
	 * that made the chunk and the forks of the process before it */
	Vram *teardown_next{nullptr};
	std::uint64_t const process;
	std::uint64_t const forks;

	/* Registers the chunk and allocates it at the session; a quota
	 * exception of alloc_vram leaves the registry as it was. */
	Vram(Connection &gpu, Orvane::Allocator &md_alloc, Orvane::Id_space<Vram> &space,
	     std::uint64_t size);

	Vram(Vram const &) = delete;
	Vram &operator=(Vram const &) = delete;

	Vram_id id() const { return elem.id().value; }

	/* size bytes at a page boundary, or the empty allocation */
	Vram_allocation alloc(std::uint64_t size);

	/* Whether this process made the chunk (and not a parent before a
	 * fork), and whether another process may share it since. */
	bool own() const;
	bool shared() const;

	/* Makes the range read as zero; false when the platform refused. */
	bool clear(Vram_allocation const &allocation);
};

class Vram_allocator
{
	/*
	 * Chunks stay registered until the allocator goes, so the registry
	 * reports them when it is destroyed; the chunk objects themselves are
	 * released after it (declared before the registry, destroyed after).
	 */
	struct Teardown_list {
		Orvane::Allocator &md_alloc;
		Vram *head{nullptr};

		~Teardown_list();
	};

	Connection &_gpu;
	Orvane::Allocator &_md_alloc;
	Teardown_list _teardown{_md_alloc};
	Orvane::Id_space<Vram> _space{};

	/*
	 * The walk over the chunks in id order starts at _first_with_room:
	 * the chunks below it have no free byte, so no request can be placed
	 * in them. It ends below _id_end, one above the largest id of a
	 * constructed chunk. Callers hold the backend lock, which guards these
	 * and the chunks' range allocators.
	 */
	Vram_id _first_with_room{0};
	Vram_id _id_end{0};

	/* The process (its count of forks into a child) that the walk's start
	 * was set for: a child starts its walk above every inherited chunk. */
	std::uint64_t _process;

	void _follow_fork();

	/* The chunk with that id, or null. */
	Vram *_chunk(Vram_id id);

public:
	Vram_allocator(Connection &gpu, Orvane::Allocator &md_alloc);

	~Vram_allocator();

	Vram_allocator(Vram_allocator const &) = delete;
	Vram_allocator &operator=(Vram_allocator const &) = delete;

	/* size: a multiple of 4096. The empty allocation when no range could
	 * be found; quota exceptions of a new chunk pass to the caller. */
	Vram_allocation alloc(std::uint64_t size);

	/* Gives the range back to its chunk, clearing it first when written
	 * (it was mapped for the CPU or by a context) or when its chunk is
	 * shared with another process. A range that cannot be cleared is kept
	 * out of use, with a warning. Nothing changes for a chunk inherited
	 * through fork. */
	void free(Vram_allocation const &allocation, bool written = true);

	/* Number of chunks (test and diagnostic use). */
	std::uint64_t chunk_count() { return _space.count(); }
};

} // namespace Gpu

#endif
