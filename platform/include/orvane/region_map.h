/*
 * Orvane::Region_map: the local address space. attach places a dataspace
 * (or a part of it) at an address of the region map's choice unless use_at
 * is set, and answers the local address or a failure; detach removes the
 * attachment that starts at a local address. Any thread; attachments are
 * independent of each other.
 */
#ifndef ORVANE_PLATFORM_REGION_MAP_H
#define ORVANE_PLATFORM_REGION_MAP_H

#include <cstddef>
#include <cstdint>

#include "orvane/dataspace.h"

namespace Orvane
{

using addr_t = std::uintptr_t;

class Region_map
{
public:
	struct Attr {
		std::size_t size;   /* 0: the whole dataspace from offset on */
		std::size_t offset; /* into the dataspace, a multiple of 4096 */
		bool use_at;
		addr_t at;
		bool executable;
		bool writeable;
	};

	enum class Attach_error { OUT_OF_RAM, OUT_OF_CAPS, REGION_CONFLICT, INVALID_DATASPACE };

	struct Attach_result {
		bool ok;
		addr_t start;       /* valid when ok */
		Attach_error error; /* valid when !ok */
	};

	virtual ~Region_map() = default;

	virtual Attach_result attach(Dataspace_capability const &ds, Attr const &attr) = 0;

	/* Removes the attachment at 'at'; an address that starts no attachment
	 * is ignored. */
	virtual void detach(addr_t at) = 0;
};

} // namespace Orvane

#endif
