/*
 * GPU address space of one session: 48-bit addresses, 4 KiB pages, page
 * ranges of VRAM mapped at addresses the client chooses. Mappings never
 * overlap. Each 2 MiB of address space that a mapping touches needs a page
 * table page, which the session pays for; the address space tells how many
 * a new mapping needs and how many a removal frees.
 *
 * translate() finds the host memory behind a whole GPU range in O(log n);
 * the engine calls it once per command, never per pixel. Not thread safe:
 * the session's lock guards it.
 */
#ifndef ORVANE_HOST_GPU_ADDRESS_SPACE_H
#define ORVANE_HOST_GPU_ADDRESS_SPACE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "orvane/gpu_session.h"
#include "host/gpu/gpu_memory.h"

namespace Gpu
{

class Address_space
{
public:
	static constexpr std::uint64_t page_size = 0x1000;
	static constexpr std::uint64_t limit = 1ULL << 48;
	static constexpr std::uint64_t table_span = 0x200000;

	struct Mapping {
		std::uint64_t va;
		std::uint64_t size;
		Vram_id id;
		std::uint64_t offset; /* into the VRAM */
		std::shared_ptr<Host_memory> memory;
	};

	/* A GPU range resolved to host memory: 'bytes' valid bytes at 'local'
	 * up to the end of the mapping that holds the start. */
	struct Span {
		std::uint8_t *local;
		std::uint64_t bytes;
	};

private:
	std::map<std::uint64_t, Mapping> _mappings{};     /* by va */
	std::map<std::uint64_t, std::uint32_t> _tables{}; /* table index, users */

	void _use_tables(std::uint64_t va, std::uint64_t size);
	std::size_t _release_tables(std::uint64_t va, std::uint64_t size);

	/* Before each allocation of the bookkeeping: the test seam's point. */
	static void _allocating();

public:
	/* Test seam: the nth allocation of mapping or page table bookkeeping
	 * from now on (over all address spaces) raises std::bad_alloc, as the
	 * host allocator does when it runs out; 0 undoes it. */
	static void fail_allocation(unsigned nth);

	/* Whether [va, va + size) meets a live mapping. */
	bool overlaps(std::uint64_t va, std::uint64_t size) const;

	/* Page tables that a mapping of [va, va + size) would add. */
	std::size_t tables_needed(std::uint64_t va, std::uint64_t size) const;

	/* Adds a mapping and books its page tables; the caller checked
	 * alignment, bounds and overlap. When the host allocator fails, raises
	 * std::bad_alloc and leaves the space as it was. */
	void insert(Mapping mapping);

	/* Removes the mapping of VRAM 'id' at 'offset' that starts at va and
	 * answers the page tables that went with it; false when there is none. */
	bool remove(Vram_id id, std::uint64_t offset, std::uint64_t va, std::size_t &tables);

	/* Removes every mapping of VRAM 'id'; answers mappings and tables. */
	std::size_t remove_all(Vram_id id, std::size_t &tables);

	/* The mapping that holds address 'addr', or null. */
	Mapping const *find(std::uint64_t addr) const;

	/* The GPU address where byte 'offset' of VRAM 'id' is mapped (in the
	 * mapping at the lowest address, when several hold it), or nothing. */
	std::optional<std::uint64_t> address_of(Vram_id id, std::uint64_t offset) const;

	/* Host memory of [addr, addr + len) when one mapping holds all of it
	 * (len 0 asks for the mapping of addr), else null. */
	std::uint8_t *translate(std::uint64_t addr, std::uint64_t len) const;

	/* Host memory from addr to the end of its mapping; bytes 0 when
	 * unmapped. */
	Span span(std::uint64_t addr) const;

	/* Calls fn for each mapping, by address. */
	template <typename FN> void for_each(FN const &fn) const
	{
		for (auto const &[va, mapping] : _mappings)
			fn(mapping);
	}

	std::size_t count() const { return _mappings.size(); }
	std::size_t tables() const { return _tables.size(); }
};

} // namespace Gpu

#endif
