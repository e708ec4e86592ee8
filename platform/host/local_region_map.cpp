/*
 * Attaches dataspaces to the process by mapping their memory files shared, and remembers each
 * mapping's length by its start address. attach checks the request, lets the kernel choose or
 * accept the address, then records it; detach looks the length up again, since munmap needs it and
 * callers give only the address. A refused request leaves neither a mapping nor a table entry.
 * What is still attached is unmapped when the map is destroyed.
 */
#include "platform/host/local_region_map.h"

#include <cerrno>
#include <sys/mman.h>

#include "platform/host/dataspace_object.h"

namespace Orvane::Host
{

namespace
{

constexpr std::size_t page_size = 4096;

Region_map::Attach_result refused(Region_map::Attach_error error)
{
	return {false, 0, error};
}

} // namespace

Local_region_map::~Local_region_map()
{
	std::lock_guard<std::mutex> guard(_mutex);
	for (auto const &[start, size] : _attachments)
		::munmap(reinterpret_cast<void *>(start), size);
	_attachments.clear();
}

Region_map::Attach_result Local_region_map::attach(Dataspace_capability const &ds, Attr const &attr)
{
	Dataspace_object const *object = dataspace_object(ds);
	if (!object)
		return refused(Attach_error::INVALID_DATASPACE);

	std::size_t const ds_size = object->size();
	if (attr.offset % page_size || attr.offset >= ds_size)
		return refused(Attach_error::REGION_CONFLICT);

	std::size_t const size = attr.size ? attr.size : ds_size - attr.offset;
	// Compared by subtraction, as offset + size could overflow; the offset check above keeps the
	// difference positive.
	if (size > ds_size - attr.offset)
		return refused(Attach_error::REGION_CONFLICT);
	// Rounds up to whole pages: 5000 becomes 8192.
	std::size_t const length = (size + page_size - 1) & ~(page_size - 1);

	if (attr.use_at && attr.at % page_size)
		return refused(Attach_error::REGION_CONFLICT);

	int prot = PROT_READ;
	if (attr.writeable)
		prot |= PROT_WRITE;
	if (attr.executable)
		prot |= PROT_EXEC;
	int flags = MAP_SHARED;
	if (attr.use_at)
		flags |= MAP_FIXED_NOREPLACE;

	void *hint = attr.use_at ? reinterpret_cast<void *>(attr.at) : nullptr;

	/* the kernel keeps mappings apart; the lock guards the table only */
	void *start = ::mmap(hint, length, prot, flags, object->fd(), off_t(attr.offset));
	if (start == MAP_FAILED)
		return refused(errno == ENOMEM ? Attach_error::OUT_OF_RAM
		                               : Attach_error::REGION_CONFLICT);

	/* kernels without MAP_FIXED_NOREPLACE take the address as a hint */
	if (attr.use_at && start != hint) {
		::munmap(start, length);
		return refused(Attach_error::REGION_CONFLICT);
	}

	// Without a table entry detach could not find the mapping, so it is undone when the table
	// cannot grow.
	try {
		std::lock_guard<std::mutex> guard(_mutex);
		_attachments.insert_or_assign(reinterpret_cast<addr_t>(start), length);
	} catch (...) {
		::munmap(start, length);
		return refused(Attach_error::OUT_OF_RAM);
	}
	return {true, reinterpret_cast<addr_t>(start), Attach_error::REGION_CONFLICT};
}

void Local_region_map::detach(addr_t at)
{
	std::size_t length;
	{
		std::lock_guard<std::mutex> guard(_mutex);
		auto it = _attachments.find(at);
		if (it == _attachments.end())
			return;
		length = it->second;
		// The range is still mapped here, so the kernel cannot give its address to a parallel
		// attach, whose new entry this erase would then remove.
		_attachments.erase(it);
	}
	/* the range is out of the table first, so no one detaches it twice */
	::munmap(reinterpret_cast<void *>(at), length);
}

std::size_t Local_region_map::attachments()
{
	std::lock_guard<std::mutex> guard(_mutex);
	return _attachments.size();
}

} // namespace Orvane::Host
