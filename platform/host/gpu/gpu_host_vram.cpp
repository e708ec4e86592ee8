/*
 * Host_session: VRAM allocations, their export and import, and the GPU
 * address space.
 */
#include "host/gpu/gpu_host_session.h"

namespace Gpu
{

namespace
{

/* The capability that export_vram hands out: the VRAM's memory itself. */
struct Vram_export : Orvane::Capability_object {
	// Shared ownership keeps exported memory alive after the exporting session frees its id or
	// closes.
	std::shared_ptr<Host_memory> memory;

	explicit Vram_export(std::shared_ptr<Host_memory> memory) : memory(std::move(memory)) {}
};

constexpr std::uint64_t page_mask = Address_space::page_size - 1;

} // namespace

// The caller holds _mutex. The reference stays good until the id is erased, since a std::map does
// not move its entries.
Host_session::Vram_entry &Host_session::_entry(Vram_id id)
{
	if (_closed)
		throw Session::Invalid_state();
	auto it = _vram.find(id);
	if (it == _vram.end())
		throw Session::Invalid_state();
	return it->second;
}

Vram_capability Host_session::alloc_vram(Vram_id id, std::size_t size)
{
	return _op(Op::ALLOC_VRAM, [&] {
		std::lock_guard<std::mutex> guard(_mutex);
		if (_closed)
			throw Session::Invalid_state();
		if (_vram.count(id))
			throw Session::Conflicting_id();
		std::uint64_t const bytes = Cost::vram_bytes(size);
		// 0 stands for a size too large to round up, and the second test keeps the record's 256
		// bytes from wrapping the sum below. A size of 5000 passes as 8192 and is charged 8448.
		if (bytes == 0 || bytes > UINT64_MAX - Cost::vram_record_ram)
			throw Session::Out_of_ram();
		Charge const charge{bytes + Cost::vram_record_ram, Cost::vram_caps};
		_quota.check(charge);
		/* the memory first, so that a refusal (it raises) leaves no
		 * half-built shared block behind */
		std::shared_ptr<Host_memory> memory(new Host_memory(bytes, "gpu-vram"));
		Vram_capability cap = Orvane::static_cap_cast<Vram>(memory->dataspace());
		_vram.emplace(id, Vram_entry{std::move(memory), false, charge});
		// Charged last: if the allocation or the emplace raises, the quota is untouched. It cannot
		// fail here, as check() passed under the same lock.
		_quota.withdraw(charge);
		return cap;
	});
}

void Host_session::free_vram(Vram_id id)
{
	_op(Op::FREE_VRAM, [&] {
		std::lock_guard<std::mutex> guard(_mutex);
		Vram_entry &entry = _entry(id);
		std::size_t tables = 0;
		std::size_t const mappings = _space.remove_all(id, tables);
		_quota.replenish(
		        {mappings * Cost::mapping_record_ram + tables * Cost::page_table_ram, 0});
		// Includes the capability that export_vram may have added. It must come before the erase,
		// which destroys entry.
		_quota.replenish(entry.charge);
		_vram.erase(id);
	});
}

Vram_capability Host_session::export_vram(Vram_id id)
{
	return _op(Op::EXPORT_VRAM, [&] {
		std::lock_guard<std::mutex> guard(_mutex);
		Vram_entry &entry = _entry(id);
		if (entry.export_cap.valid())
			return entry.export_cap;
		_quota.check({0, Cost::export_caps});
		Vram_capability cap(
		        Orvane::Native_capability(std::make_shared<Vram_export>(entry.memory)));
		_quota.withdraw({0, Cost::export_caps});
		entry.export_cap = cap;
		// Recorded in the entry so that free_vram gives it back: an exported allocation holds 2
		// capabilities.
		entry.charge.caps += Cost::export_caps;
		return cap;
	});
}

void Host_session::import_vram(Vram_capability cap, Vram_id id)
{
	_op(Op::IMPORT_VRAM, [&] {
		auto *exported = dynamic_cast<Vram_export *>(cap.object());
		std::lock_guard<std::mutex> guard(_mutex);
		if (_closed || !exported)
			throw Session::Invalid_state();
		if (_vram.count(id))
			throw Session::Conflicting_id();
		// An import pays for its record but not for the bytes, which the allocating session was
		// charged for.
		Charge const charge{Cost::vram_record_ram, Cost::import_caps};
		_quota.check(charge);
		_vram.emplace(id, Vram_entry{exported->memory, true, charge});
		_quota.withdraw(charge);
	});
}

bool Host_session::map_gpu(Vram_id id, std::size_t size, std::uint64_t offset, Virtual_address va)
{
	return _op(Op::MAP_GPU, [&] {
		va &= Address_space::limit - 1;
		std::lock_guard<std::mutex> guard(_mutex);
		Vram_entry &entry = _entry(id);
		std::uint64_t const vram_size = entry.memory->size();
		if (size == 0 || (size & page_mask) || (offset & page_mask) || (va & page_mask))
			throw Session::Mapping_vram_failed();
		// Written as a subtraction because offset + size could wrap. With 8192 bytes of VRAM and
		// offset 4096, a size of 8192 exceeds the 4096 left and is refused.
		if (offset > vram_size || size > vram_size - offset)
			throw Session::Mapping_vram_failed();
		if (size > Address_space::limit - va || _space.overlaps(va, size))
			throw Session::Mapping_vram_failed();
		Charge const charge{Cost::mapping_record_ram +
		                            _space.tables_needed(va, size) * Cost::page_table_ram,
		                    0};
		// Taken before the insert, which may raise; the catch then gives it back. A mapping that
		// needs one table costs 64 + 4096 = 4160 bytes.
		_quota.withdraw(charge);
		try {
			_space.insert({va, size, id, offset, entry.memory});
		} catch (...) {
			_quota.replenish(charge);
			throw;
		}
		return true;
	});
}

/* Removing a mapping that does not exist (nothing at va, or a mapping of
 * other VRAM or at another offset) changes nothing and is no error. */
void Host_session::unmap_gpu(Vram_id id, std::uint64_t offset, Virtual_address va)
{
	_op(Op::UNMAP_GPU, [&] {
		va &= Address_space::limit - 1;
		std::lock_guard<std::mutex> guard(_mutex);
		// Called for its checks alone: a closed session or unknown id raises, while a missing
		// mapping does not.
		_entry(id);
		std::size_t tables = 0;
		if (_space.remove(id, offset, va, tables))
			_quota.replenish(
			        {Cost::mapping_record_ram + tables * Cost::page_table_ram, 0});
	});
}

void Host_session::upgrade(std::uint64_t ram, std::uint64_t caps)
{
	_op(Op::UPGRADE, [&] {
		std::lock_guard<std::mutex> guard(_mutex);
		if (_closed)
			throw Session::Invalid_state();
		// The budget pays first; if it refuses, the session's quota stays as it was.
		Service::reserve(ram, caps);
		_quota.upgrade(ram, caps);
	});
}

} // namespace Gpu
