/*
 * Maps memory-file dataspaces into the process and chooses between a mapping per attachment and
 * one shared by several. attach sends read-only, executable and fixed-address requests straight to
 * _attach_own; any other goes there only while _room_for_own allows it, and falls back to
 * _attach_shared. detach tells the two kinds apart by looking the address up among the shared
 * starts first, then among the own mappings. One mutex guards the tables, the parked mappings and
 * the warning flag; the private methods take it themselves, so they must be called without it.
 */
#include "host/memory/local_region_map.h"

#include <cerrno>
#include <fstream>
#include <sys/mman.h>

#include "host/base/settings.h"
#include "host/memory/dataspace_object.h"
#include "orvane/log.h"

namespace Orvane::Host
{

namespace
{

constexpr std::size_t page_size = 4096;
constexpr std::size_t prefault_max = std::size_t(16) << 20;

/* The host's limit on the mappings of a process, read once. */
std::uint64_t host_mapping_limit()
{
	static std::uint64_t const limit = [] {
		std::ifstream in("/proc/sys/vm/max_map_count");
		std::uint64_t value = 0;
		in >> value;
		// An unreadable file leaves value at 0; the fallback is Linux's usual default.
		return value ? value : std::uint64_t(65530);
	}();
	return limit;
}

/* The most mappings of their own: the setting, else seven eighths of the
 * host's limit (the rest is for the process's other mappings). */
std::uint64_t own_mapping_limit()
{
	if (std::optional<std::uint64_t> const setting = Settings::cpu_mappings())
		return *setting;
	// 65530 gives 57337: the division comes first and drops the remainder.
	return host_mapping_limit() / 8 * 7;
}

void warn_of_sharing(std::size_t own)
{
	warning("CPU mappings: ", own, " buffers are mapped each on its own, the most that ",
	        "ORVANE_CPU_MAPPINGS (", own_mapping_limit(), ") and the host's vm.max_map_count (",
	        host_mapping_limit(), ") allow; buffers mapped from now on share their chunk's mapping");
}

Region_map::Attach_result refused(Region_map::Attach_error error)
{
	return {false, 0, error};
}

Region_map::Attach_result attached(addr_t start)
{
	return {true, start, Region_map::Attach_error::REGION_CONFLICT};
}

// Reads errno, so no call that may change it can come in between. mmap also reports ENOMEM when
// the process has too many mappings, which is why attach answers OUT_OF_RAM by sharing.
Region_map::Attach_error mmap_error()
{
	return errno == ENOMEM ? Region_map::Attach_error::OUT_OF_RAM
	                       : Region_map::Attach_error::REGION_CONFLICT;
}

} // namespace

Local_region_map::~Local_region_map()
{
	std::lock_guard<std::mutex> guard(_mutex);
	for (auto const &[start, own] : _attachments)
		::munmap(reinterpret_cast<void *>(start), own.length);
	_attachments.clear();
	for (auto const &[object, mapping] : _shared)
		::munmap(reinterpret_cast<void *>(mapping.start), mapping.length);
	// The starts point into _shared, so they go first. Parked mappings are unmapped by the
	// destructor of _parked.
	_shared_starts.clear();
	_shared.clear();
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
	if (size > ds_size - attr.offset)
		return refused(Attach_error::REGION_CONFLICT);
	// With a 16384 byte dataspace, offset 4096 and size 5000, 8192 bytes are mapped; size 0 takes
	// the remaining 12288.
	std::size_t const length = (size + page_size - 1) & ~(page_size - 1);

	if (attr.use_at && attr.at % page_size)
		return refused(Attach_error::REGION_CONFLICT);

	// A shared mapping is writable, not executable and placed by the kernel, so none of these can
	// use one. They are not held to the limit, and detach does not park them.
	if (!attr.writeable || attr.executable || attr.use_at)
		return _attach_own(ds, *object, attr, length, false);

	if (_room_for_own()) {
		Attach_result const own = _attach_own(ds, *object, attr, length, true);
		if (own.ok || own.error != Attach_error::OUT_OF_RAM)
			return own;
		/* the host has no room for another mapping: share one */
	}
	Attach_result const shared = _attach_shared(ds, *object, attr.offset);
	std::size_t own = 0;
	bool warn = false;
	if (shared.ok) {
		// The flag is tested and set under one lock, so of several threads that share at once one
		// logs; the logging waits until the lock is released.
		std::lock_guard<std::mutex> guard(_mutex);
		warn = !_sharing_told;
		_sharing_told = true;
		own = _attachments.size();
	}
	if (warn)
		warn_of_sharing(own);
	return shared;
}

bool Local_region_map::_room_for_own()
{
	std::uint64_t const limit = own_mapping_limit();
	std::lock_guard<std::mutex> guard(_mutex);
	// Parked ranges count too, as each is still a mapping of the process.
	bool const room = _attachments.size() + _parked.count() < limit;
	/* back within the limit: the next sharing is told again */
	if (room)
		_sharing_told = false;
	return room;
}

Region_map::Attach_result Local_region_map::_attach_shared(Dataspace_capability const &ds,
                                                           Dataspace_object const &object,
                                                           std::size_t offset)
{
	std::lock_guard<std::mutex> guard(_mutex);
	auto it = _shared.find(&object);
	bool const first = it == _shared.end();
	try {
		if (first) {
			/* the first attachment maps the whole dataspace */
			void *start = ::mmap(nullptr, object.size(), PROT_READ | PROT_WRITE,
			                     MAP_SHARED, object.fd(), 0);
			if (start == MAP_FAILED)
				return refused(mmap_error());
			try {
				it = _shared.emplace(&object,
				                     Shared_mapping{reinterpret_cast<addr_t>(start),
				                                    object.size(), 0, ds.shared()})
				             .first;
			} catch (...) {
				::munmap(start, object.size());
				throw;
			}
		}
		Shared_mapping &mapping = it->second;
		addr_t const at = mapping.start + offset;
		// Attachments at the same offset get the same address, so a count per start tells detach
		// how many are left there. The pointer to the mapping stays valid because an unordered_map
		// does not move its elements when it grows.
		Shared_start &start =
		        _shared_starts.try_emplace(at, Shared_start{&mapping, 0}).first->second;
		start.count++;
		mapping.attachments++;
		return attached(at);
	} catch (...) {
		// If emplace failed, it is still the end iterator and the mapping is gone already; what is
		// undone here is a new mapping whose first attachment could not be recorded.
		if (first && it != _shared.end()) {
			::munmap(reinterpret_cast<void *>(it->second.start), it->second.length);
			_shared.erase(it);
		}
		return refused(Attach_error::OUT_OF_RAM);
	}
}

Region_map::Attach_result Local_region_map::_attach_own(Dataspace_capability const &ds,
                                                        Dataspace_object const &object,
                                                        Attr const &attr, std::size_t length,
                                                        bool buffer)
{
	// attach sets buffer only for a writable request without a fixed address, so the range
	// reserved below never competes with attr.at.
	bool const parkable = buffer && Parked_mappings::parkable(length);
	Own_mapping own{length, {&object, attr.offset, length}, nullptr};
	if (parkable) {
		// Holding the dataspace also marks the mapping as one that detach may park; for the others
		// it stays null.
		own.dataspace = ds.shared();
		std::lock_guard<std::mutex> guard(_mutex);
		if (addr_t const at = _parked.take(own.range)) {
			// The range has left the parked list, so it must be unmapped here if it cannot be
			// recorded.
			try {
				_attachments.insert_or_assign(at, own);
			} catch (...) {
				::munmap(reinterpret_cast<void *>(at), length);
				return refused(Attach_error::OUT_OF_RAM);
			}
			return attached(at);
		}
	}

	int prot = PROT_READ;
	if (attr.writeable)
		prot |= PROT_WRITE;
	if (attr.executable)
		prot |= PROT_EXEC;
	int flags = MAP_SHARED;
	if (attr.use_at)
		flags |= MAP_FIXED_NOREPLACE;
	/* the pages at once instead of a fault each */
	if (attr.writeable && length > page_size && length <= prefault_max)
		flags |= MAP_POPULATE;

	void *hint = attr.use_at ? reinterpret_cast<void *>(attr.at) : nullptr;
	/* a range reserved for it, aligned so that parking it is cheap */
	if (addr_t const fresh = parkable ? Parked_mappings::fresh_range(length) : 0) {
		hint = reinterpret_cast<void *>(fresh);
		// MAP_FIXED replaces the reservation in place. For attr.at it would silently drop whatever
		// is mapped there, hence the other flag above.
		flags |= MAP_FIXED;
	}

	/* the kernel keeps mappings apart; the lock guards the table only */
	void *start = ::mmap(hint, length, prot, flags, object.fd(), off_t(attr.offset));
	if (start == MAP_FAILED) {
		// munmap may overwrite errno, which mmap_error reads. MAP_FIXED and MAP_FIXED_NOREPLACE
		// are separate bits, so only a reserved range is given back.
		int const err = errno;
		if (flags & MAP_FIXED)
			::munmap(hint, length);
		errno = err;
		return refused(mmap_error());
	}

	/* kernels without MAP_FIXED_NOREPLACE take the address as a hint */
	if (attr.use_at && start != hint) {
		::munmap(start, length);
		return refused(Attach_error::REGION_CONFLICT);
	}

	try {
		std::lock_guard<std::mutex> guard(_mutex);
		_attachments.insert_or_assign(reinterpret_cast<addr_t>(start), std::move(own));
	} catch (...) {
		::munmap(start, length);
		return refused(Attach_error::OUT_OF_RAM);
	}
	return attached(reinterpret_cast<addr_t>(start));
}

void Local_region_map::detach(addr_t at)
{
	addr_t unmap_at = 0;
	std::size_t length = 0;
	std::shared_ptr<Capability_object> dataspace; /* released outside the lock */
	{
		std::lock_guard<std::mutex> guard(_mutex);
		if (auto s = _shared_starts.find(at); s != _shared_starts.end()) {
			Shared_mapping &mapping = *s->second.mapping;
			if (--s->second.count == 0)
				_shared_starts.erase(s);
			// While others share the mapping it stays whole, including the range just detached.
			if (--mapping.attachments > 0)
				return;
			unmap_at = mapping.start;
			length = mapping.length;
			dataspace = std::move(mapping.dataspace);
			// Start, length and dataspace are taken out beforehand, since the erase destroys what
			// mapping refers to; the key is the address of the dataspace object.
			_shared.erase(dataspace.get());
		} else {
			auto it = _attachments.find(at);
			if (it == _attachments.end())
				return;
			Own_mapping own = std::move(it->second);
			_attachments.erase(it);
			/* a buffer range waits, moved away, for its next attachment */
			if (own.dataspace && _parked.park(at, own.range, own.dataspace))
				return;
			unmap_at = at;
			length = own.length;
			dataspace = std::move(own.dataspace);
		}
	}
	/* the range is out of the tables first, so no one detaches it twice */
	::munmap(reinterpret_cast<void *>(unmap_at), length);
}

std::size_t Local_region_map::attachments()
{
	std::lock_guard<std::mutex> guard(_mutex);
	// With 3 own mappings and one dataspace shared by 4 attachments this gives 7, while mappings()
	// and sharing() give 4 each.
	std::size_t count = _attachments.size();
	for (auto const &[object, mapping] : _shared)
		count += mapping.attachments;
	return count;
}

std::size_t Local_region_map::mappings()
{
	std::lock_guard<std::mutex> guard(_mutex);
	return _attachments.size() + _shared.size();
}

std::size_t Local_region_map::parked()
{
	std::lock_guard<std::mutex> guard(_mutex);
	return _parked.count();
}

std::size_t Local_region_map::sharing()
{
	std::lock_guard<std::mutex> guard(_mutex);
	std::size_t count = 0;
	for (auto const &[object, mapping] : _shared)
		count += mapping.attachments;
	return count;
}

} // namespace Orvane::Host
