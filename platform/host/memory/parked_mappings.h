/*
 * Mappings of their own that the local region map parks at detach, so that
 * the next attachment of the same range of the same dataspace (a recycled
 * buffer's) needs neither a new mapping nor a fault per page. Parking moves
 * the mapping with its entered pages to a fresh address (mremap): the
 * detached address is unmapped at once, so a stale pointer faults as after
 * munmap. A few recent ones are kept (the oldest is unmapped to make room);
 * each keeps its dataspace, and goes once no one else holds that. Callers
 * hold the region map's lock.
 */
#ifndef ORVANE_HOST_PARKED_MAPPINGS_H
#define ORVANE_HOST_PARKED_MAPPINGS_H

#include <cstddef>
#include <memory>
#include <vector>

#include "orvane/capability.h"
#include "orvane/region_map.h"

namespace Orvane::Host
{

class Parked_mappings
{
public:
	struct Range {
		Capability_object const *dataspace;
		std::size_t offset;
		std::size_t length;

		bool operator==(Range const &) const = default;
	};

private:
	struct Entry {
		Range range;
		addr_t at;
		std::shared_ptr<Capability_object> dataspace;
	};

	std::vector<Entry> _entries{}; /* the oldest first */

	/* Unmaps the parked mappings of dataspaces that only the park holds. */
	void _drop_orphans();

public:
	static constexpr std::size_t most = 8;

	/* Whether mappings of that length are parked: more than a page and
	 * at most 16 MiB, the ones that are prefaulted. */
	static bool parkable(std::size_t length);

	/* An address for a new mapping of length bytes, reserved and aligned
	 * so that parking moves its page tables whole; 0 when the host has
	 * none. The caller maps over it (MAP_FIXED). */
	static addr_t fresh_range(std::size_t length);

	Parked_mappings() = default;
	~Parked_mappings();

	Parked_mappings(Parked_mappings const &) = delete;
	Parked_mappings &operator=(Parked_mappings const &) = delete;

	/* Moves the mapping of the range at 'at' away and keeps it; false
	 * (the mapping untouched) when it cannot be moved. */
	bool park(addr_t at, Range const &range, std::shared_ptr<Capability_object> dataspace);

	/* The address of the parked mapping of the range, out of the park, or
	 * 0 when none is parked. */
	addr_t take(Range const &range);

	std::size_t count() const { return _entries.size(); }
};

} // namespace Orvane::Host

#endif
