/*
 * The host's local region map: attaches memory-file dataspaces with mmap.
 *
 * A writeable, not executable attachment at an address of the map's
 * choice shares one mapping of its whole dataspace with every other such
 * attachment of it: the dataspace is mapped once, an attachment's address
 * lies inside that mapping at its offset, the attachments are counted, and
 * detaching the last one unmaps the dataspace. So the host's limit on
 * mappings bounds the dataspaces mapped, not the attachments. Any other
 * attachment (read-only, executable, at a given address) is a mapping of
 * its own. A table of both kinds lets detach find what an address started.
 * Thread safe.
 */
#ifndef ORVANE_HOST_LOCAL_REGION_MAP_H
#define ORVANE_HOST_LOCAL_REGION_MAP_H

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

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

	std::mutex _mutex{};
	std::map<addr_t, std::size_t> _attachments{}; /* own mappings: start -> length */
	std::unordered_map<Capability_object const *, Shared_mapping> _shared{};
	std::unordered_map<addr_t, Shared_start> _shared_starts{};

	Attach_result _attach_shared(Dataspace_capability const &ds, Dataspace_object const &object,
	                             std::size_t offset);
	Attach_result _attach_own(Dataspace_object const &object, Attr const &attr,
	                          std::size_t length);

public:
	Local_region_map() = default;
	~Local_region_map() override;

	Local_region_map(Local_region_map const &) = delete;
	Local_region_map &operator=(Local_region_map const &) = delete;

	Attach_result attach(Dataspace_capability const &ds, Attr const &attr) override;
	void detach(addr_t at) override;

	/* Number of live attachments, and of the host mappings behind them
	 * (test API). */
	std::size_t attachments();
	std::size_t mappings();
};

} // namespace Orvane::Host

#endif
