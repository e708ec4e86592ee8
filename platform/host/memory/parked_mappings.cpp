/*
 * Parked mappings of the local region map.
 */
#include "host/memory/parked_mappings.h"

#include <sys/mman.h>

namespace Orvane::Host
{

namespace
{

constexpr std::size_t page_size = 4096;
constexpr std::size_t table_span = std::size_t(2) << 20; /* one page table's reach */
constexpr std::size_t parkable_max = std::size_t(16) << 20;

} // namespace

bool Parked_mappings::parkable(std::size_t length)
{
	return length > page_size && length <= parkable_max;
}

// Returns a range that is reserved but not accessible; the caller owns it and must map over it or
// unmap it. 0 means that the host gave no room.
addr_t Parked_mappings::fresh_range(std::size_t length)
{
	std::size_t const align = length >= table_span ? table_span : page_size;
	// For 4 MiB the room is 6 MiB less one page. If it starts 1 MiB short of a 2 MiB boundary, 1
	// MiB goes back in front and 1 MiB less 4096 bytes behind. Below 2 MiB nothing is left over.
	void *const room = ::mmap(nullptr, length + align - page_size, PROT_NONE,
	                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (room == MAP_FAILED)
		return 0;
	addr_t const start = reinterpret_cast<addr_t>(room);
	addr_t const at = (start + align - 1) & ~addr_t(align - 1);
	/* the slack on either side goes back */
	if (at > start)
		::munmap(room, at - start);
	addr_t const end = start + length + align - page_size;
	if (end > at + length)
		::munmap(reinterpret_cast<void *>(at + length), end - (at + length));
	return at;
}

Parked_mappings::~Parked_mappings()
{
	for (Entry const &e : _entries)
		::munmap(reinterpret_cast<void *>(e.at), e.range.length);
}

void Parked_mappings::_drop_orphans()
{
	/* a dataspace that only its parked mappings hold: no one can attach
	 * it again */
	auto const orphan = [&](Entry const &e) {
		long parked = 0;
		for (Entry const &other : _entries)
			parked += other.dataspace == e.dataspace;
		// Each parked entry accounts for one reference: with two entries, a use count of 2 means
		// an orphan, while 3 means that someone else still holds the dataspace.
		return e.dataspace.use_count() <= parked;
	};
	// All are judged before any goes, because dropping entries lowers the use counts.
	std::vector<bool> drop;
	for (Entry const &e : _entries)
		drop.push_back(orphan(e));
	std::size_t i = 0;
	std::erase_if(_entries, [&](Entry const &e) {
		if (!drop[i++])
			return false;
		::munmap(reinterpret_cast<void *>(e.at), e.range.length);
		return true;
	});
}

bool Parked_mappings::park(addr_t at, Range const &range,
                           std::shared_ptr<Capability_object> dataspace)
{
	_drop_orphans();
	if (!parkable(range.length))
		return false;
	addr_t const to = fresh_range(range.length);
	if (!to)
		return false;
	// Moving onto the reservation replaces it and leaves the old address unmapped.
	void *const moved = ::mremap(reinterpret_cast<void *>(at), range.length, range.length,
	                             MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void *>(to));
	if (moved == MAP_FAILED) {
		::munmap(reinterpret_cast<void *>(to), range.length);
		// The mapping is still at its old address, and detach unmaps it there.
		return false;
	}
	try {
		// New entries go to the back, so the front one is the oldest.
		if (_entries.size() == most) {
			::munmap(reinterpret_cast<void *>(_entries.front().at),
			         _entries.front().range.length);
			_entries.erase(_entries.begin());
		}
		_entries.push_back({range, to, std::move(dataspace)});
	} catch (...) {
		/* no room to keep it: it goes as after munmap */
		::munmap(moved, range.length);
	}
	// True even if the entry was lost: the mapping has left its old address either way, and a
	// munmap there could hit a newer mapping.
	return true;
}

addr_t Parked_mappings::take(Range const &range)
{
	_drop_orphans();
	for (auto it = _entries.end(); it != _entries.begin();) {
		--it;
		if (it->range == range) {
			// The search runs from the newest entry back. From here on the caller owns the
			// mapping.
			addr_t const at = it->at;
			_entries.erase(it);
			return at;
		}
	}
	return 0;
}

} // namespace Orvane::Host
