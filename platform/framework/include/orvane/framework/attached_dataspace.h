/*
 * Orvane::Attached_dataspace: a dataspace attached to the region map for the
 * object's lifetime. The constructor raises Invalid_dataspace when the
 * capability names no dataspace and Region_conflict when the region map
 * refuses the attachment.
 */
#ifndef ORVANE_FRAMEWORK_ATTACHED_DATASPACE_H
#define ORVANE_FRAMEWORK_ATTACHED_DATASPACE_H

#include <cstddef>

#include "orvane/dataspace.h"
#include "orvane/exception.h"
#include "orvane/region_map.h"

namespace Orvane
{

class Attached_dataspace
{
	Region_map &_rm;
	Dataspace_capability _ds;
	std::size_t _size;
	addr_t _start;

public:
	struct Invalid_dataspace : Exception {
	};
	struct Region_conflict : Exception {
	};

	Attached_dataspace(Region_map &rm, Dataspace_capability ds, bool writeable = false);
	~Attached_dataspace();

	Attached_dataspace(Attached_dataspace const &) = delete;
	Attached_dataspace &operator=(Attached_dataspace const &) = delete;

	template <typename T> T *local_addr() { return reinterpret_cast<T *>(_start); }
	template <typename T> T const *local_addr() const
	{
		return reinterpret_cast<T const *>(_start);
	}

	std::size_t size() const { return _size; }
	Dataspace_capability cap() const { return _ds; }
};

} // namespace Orvane

#endif
