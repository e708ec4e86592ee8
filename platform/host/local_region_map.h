/*
 * The host's local region map: attaches memory-file dataspaces with mmap
 * and keeps a table of its attachments so that detach knows their sizes.
 * Thread safe.
 */
#ifndef ORVANE_HOST_LOCAL_REGION_MAP_H
#define ORVANE_HOST_LOCAL_REGION_MAP_H

#include <cstddef>
#include <map>
#include <mutex>

#include "platform/region_map.h"

namespace Orvane::Host
{

class Local_region_map : public Region_map
{
	std::mutex _mutex{};
	std::map<addr_t, std::size_t> _attachments{}; /* start -> mapped length */

public:
	Local_region_map() = default;
	~Local_region_map() override;

	Local_region_map(Local_region_map const &) = delete;
	Local_region_map &operator=(Local_region_map const &) = delete;

	Attach_result attach(Dataspace_capability const &ds, Attr const &attr) override;
	void detach(addr_t at) override;

	/* Number of live attachments (test API). */
	std::size_t attachments();
};

} // namespace Orvane::Host

#endif
