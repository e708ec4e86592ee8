/*
 * The host's local region map: attaches memory-file dataspaces with mmap.
 *
 * Every attachment is by default a mapping of its own, of exactly its
 * pages, as a kernel maps a buffer object: once it is detached, its pages
 * are gone from the process and an access through a stale pointer faults
 * (unless the host has placed another mapping there since). A writable
 * attachment of more than one page and at most 16 MiB is prefaulted in one
 * step, so that memory kept resident (a recycled buffer's) costs no fault
 * per page; at detach such a mapping is parked instead of unmapped (moved
 * away from the detached address, which faults from then on) for the next
 * attachment of the same range (host/memory/parked_mappings.h).
 *
 * The host limits the mappings of a process (vm.max_map_count). When a
 * writable, not executable attachment at an address of the map's choice
 * would take the mappings of their own past the limit (seven eighths of
 * the host's, or the setting ORVANE_CPU_MAPPINGS), or the host refuses the
 * mapping for want of room, it shares one mapping of its whole dataspace
 * with the other such attachments of it instead: the dataspace is mapped
 * once, the attachment's address lies inside that mapping at its offset,
 * the sharing attachments are counted, and detaching the last one unmaps
 * the dataspace. The first attachment that shares logs one warning line
 * (again after the mappings of their own were back within the limit).
 * A table of both kinds lets detach find what an address started. Thread
 * safe.
 */
#ifndef ORVANE_HOST_LOCAL_REGION_MAP_H
#define ORVANE_HOST_LOCAL_REGION_MAP_H

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/memory/parked_mappings.h"
#include "orvane/region_map.h"

namespace Orvane::Host
{

class Dataspace_object;

class Local_region_map : public Region_map
{
	/* The one mapping of a dataspace that its attachments share; it holds
	 * the dataspace, so the key names no other one while it lives. */
	struct Shared_mapping {
		addr_t start;
		std::size_t length;
		std::size_t attachments;
		std::shared_ptr<Capability_object> dataspace;
	};

	/* The attachments that start at one address of a shared mapping. */
	struct Shared_start {
		Shared_mapping *mapping;
		std::size_t count;
	};

	/* A mapping of its own; one of a writable buffer range keeps its
	 * dataspace, so that detach can park it. */
	struct Own_mapping {
		std::size_t length;
		Parked_mappings::Range range;
		std::shared_ptr<Capability_object> dataspace;
	};

	std::mutex _mutex{};
	std::map<addr_t, Own_mapping> _attachments{}; /* own mappings by start */
	Parked_mappings _parked{};
	std::unordered_map<Capability_object const *, Shared_mapping> _shared{};
	std::unordered_map<addr_t, Shared_start> _shared_starts{};
	bool _sharing_told{false}; /* since the last attachment of its own */

	Attach_result _attach_shared(Dataspace_capability const &ds, Dataspace_object const &object,
	                             std::size_t offset);
	Attach_result _attach_own(Dataspace_capability const &ds, Dataspace_object const &object,
	                          Attr const &attr, std::size_t length, bool buffer);

	/* Whether one more mapping of its own stays within the limit. */
	bool _room_for_own();

public:
	Local_region_map() = default;
	~Local_region_map() override;

	Local_region_map(Local_region_map const &) = delete;
	Local_region_map &operator=(Local_region_map const &) = delete;

	Attach_result attach(Dataspace_capability const &ds, Attr const &attr) override;
	void detach(addr_t at) override;

	/* Number of live attachments, of the host mappings behind them, and
	 * of the attachments that share a mapping (test API). */
	std::size_t attachments();
	std::size_t mappings();
	std::size_t sharing();
	std::size_t parked();
};

} // namespace Orvane::Host

#endif
