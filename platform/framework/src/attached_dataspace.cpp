/*
 * Keeps a whole dataspace attached to a region map for as long as the object lives: the
 * constructor throws when the capability is invalid or the attach fails, and the destructor
 * detaches at the start address kept.
 */
#include "orvane/framework/attached_dataspace.h"

namespace Orvane
{

namespace
{

addr_t attach_whole(Region_map &rm, Dataspace_capability const &ds, bool writeable)
{
	Region_map::Attr attr{};
	attr.writeable = writeable;
	Region_map::Attach_result const result = rm.attach(ds, attr);
	if (result.ok)
		return result.start;
	if (result.error == Region_map::Attach_error::INVALID_DATASPACE)
		throw Attached_dataspace::Invalid_dataspace();
	// Every attach error other than INVALID_DATASPACE is reported as a conflict.
	throw Attached_dataspace::Region_conflict();
}

} // namespace

Attached_dataspace::Attached_dataspace(Region_map &rm, Dataspace_capability ds, bool writeable)
    : _rm(rm), _ds(ds), _size(0), _start(0)
{
	if (!_ds.valid())
		throw Invalid_dataspace();
	_start = attach_whole(_rm, _ds, writeable);
	_size = dataspace_size(_ds);
}

Attached_dataspace::~Attached_dataspace()
{
	_rm.detach(_start);
}

} // namespace Orvane
