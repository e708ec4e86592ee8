/*
 * GPU address space of a session: an ordered map of mappings by start
 * address and the use counts of the page table pages.
 */
#include "host/gpu/gpu_address_space.h"

#include <atomic>
#include <new>

namespace Gpu
{

namespace
{

std::atomic<unsigned> failing_allocation{0}; /* counts down to the failing one */

} // namespace

void Address_space::fail_allocation(unsigned nth)
{
	failing_allocation.store(nth, std::memory_order_relaxed);
}

void Address_space::_allocating()
{
	unsigned left = failing_allocation.load(std::memory_order_relaxed);
	// A failed exchange reloads left, so concurrent callers each take a different count. The one
	// that moves it from 1 to 0 throws: after fail_allocation(3) two calls pass, the third fails,
	// and later ones pass again.
	while (left &&
	       !failing_allocation.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
		;
	if (left == 1)
		throw std::bad_alloc();
}

bool Address_space::overlaps(std::uint64_t va, std::uint64_t size) const
{
	// Mappings never overlap, so only the neighbours on either side of va can meet the range.
	// Ranges that merely touch do not count.
	auto next = _mappings.lower_bound(va);
	if (next != _mappings.end() && next->first < va + size)
		return true;
	if (next == _mappings.begin())
		return false;
	auto prev = std::prev(next);
	return prev->first + prev->second.size > va;
}

std::size_t Address_space::tables_needed(std::uint64_t va, std::uint64_t size) const
{
	std::size_t needed = 0;
	// The size must be at least 1. A mapping at 0x1FF000 of 0x2000 bytes ends at 0x200FFF and so
	// touches tables 0 and 1.
	for (std::uint64_t t = va / table_span; t <= (va + size - 1) / table_span; t++)
		if (_tables.find(t) == _tables.end())
			needed++;
	return needed;
}

void Address_space::_use_tables(std::uint64_t va, std::uint64_t size)
{
	std::uint64_t const first = va / table_span, last = (va + size - 1) / table_span;
	// Declared outside the try block: in the handler t is the first table not booked. The length
	// released there ends just before table t; for va 0x1FF000 and t = 1 it is 0x200000 - 0x1FF000
	// = 0x1000, which covers table 0 alone.
	std::uint64_t t = first;
	try {
		for (; t <= last; t++) {
			auto it = _tables.find(t);
			if (it != _tables.end()) {
				it->second++;
				continue;
			}
			_allocating();
			_tables.emplace(t, 1);
		}
	} catch (...) {
		/* the tables booked so far go back */
		if (t > first)
			_release_tables(va, (t - first) * table_span - va % table_span);
		throw;
	}
}

std::size_t Address_space::_release_tables(std::uint64_t va, std::uint64_t size)
{
	std::size_t freed = 0;
	for (std::uint64_t t = va / table_span; t <= (va + size - 1) / table_span; t++) {
		auto it = _tables.find(t);
		if (it == _tables.end())
			continue;
		// Neighbouring mappings can share a table, which goes only with its last user.
		if (--it->second == 0) {
			_tables.erase(it);
			freed++;
		}
	}
	return freed;
}

void Address_space::insert(Mapping mapping)
{
	// Copied out because the mapping is moved from below, while the handler still needs both
	// values.
	std::uint64_t va = mapping.va, size = mapping.size;
	/* tables first, so that a failure leaves nothing half inserted */
	_use_tables(va, size);
	try {
		_allocating();
		_mappings.emplace(va, std::move(mapping));
	} catch (...) {
		_release_tables(va, size);
		throw;
	}
}

bool Address_space::remove(Vram_id id, std::uint64_t offset, std::uint64_t va, std::size_t &tables)
{
	tables = 0;
	// The key is the start address, so an address in the middle of a mapping finds nothing.
	auto it = _mappings.find(va);
	if (it == _mappings.end() || it->second.id != id || it->second.offset != offset)
		return false;
	// Read before the erase, which destroys the mapping.
	std::uint64_t size = it->second.size;
	_mappings.erase(it);
	tables = _release_tables(va, size);
	return true;
}

std::size_t Address_space::remove_all(Vram_id id, std::size_t &tables)
{
	std::size_t removed = 0;
	tables = 0;
	for (auto it = _mappings.begin(); it != _mappings.end();) {
		if (it->second.id != id) {
			++it;
			continue;
		}
		std::uint64_t va = it->first, size = it->second.size;
		it = _mappings.erase(it);
		// A table shared by several removed mappings is counted once, when its last user goes.
		tables += _release_tables(va, size);
		removed++;
	}
	return removed;
}

Address_space::Mapping const *Address_space::find(std::uint64_t addr) const
{
	// The mapping before the first one that starts beyond addr is the only one that can hold it.
	auto next = _mappings.upper_bound(addr);
	if (next == _mappings.begin())
		return nullptr;
	Mapping const &m = std::prev(next)->second;
	return addr - m.va < m.size ? &m : nullptr;
}

std::uint8_t *Address_space::translate(std::uint64_t addr, std::uint64_t len) const
{
	Mapping const *m = find(addr);
	if (!m)
		return nullptr;
	std::uint64_t into = addr - m->va;
	// Compared with the bytes left instead of adding into + len, which could overflow for a huge
	// len.
	if (len > m->size - into)
		return nullptr;
	return m->memory->local() + m->offset + into;
}

Address_space::Span Address_space::span(std::uint64_t addr) const
{
	Mapping const *m = find(addr);
	if (!m)
		return {nullptr, 0};
	std::uint64_t into = addr - m->va;
	return {m->memory->local() + m->offset + into, m->size - into};
}

std::optional<std::uint64_t> Address_space::address_of(Vram_id id, std::uint64_t offset) const
{
	// Walks the mappings by rising address, in linear time. For a mapping at 0x10000 of VRAM
	// offset 0x2000, offset 0x2010 gives 0x10010.
	for (auto const &[va, m] : _mappings)
		if (m.id == id && offset >= m.offset && offset - m.offset < m.size)
			return va + (offset - m.offset);
	return std::nullopt;
}

} // namespace Gpu
