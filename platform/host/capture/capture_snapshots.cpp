/*
 * Keeps a copy of each captured memory range so that an unchanged one costs a comparison, not
 * another copy and hash. take() shares the kept snapshot or replaces it through snapshot_of(), and
 * _prune() runs only before a new key goes in.
 */
#include "host/capture/capture_snapshots.h"

#include <cstring>

namespace Orvane::Host::Capture
{

Snapshot_ref snapshot_of(std::uint8_t const *bytes, std::size_t size)
{
	auto snapshot = std::make_shared<Snapshot>();
	snapshot->bytes.assign(bytes, bytes + size);
	snapshot->digest = sha256(bytes, size);
	return snapshot;
}

void Snapshots::_prune()
{
	for (auto it = _entries.begin(); it != _entries.end();)
		it = it->second.memory.expired() ? _entries.erase(it) : std::next(it);
	// With 100 entries left, the next full scan waits until the map holds 264.
	_prune_at = 2 * _entries.size() + 64;
}

Snapshot_ref Snapshots::take(std::shared_ptr<Gpu::Host_memory> const &memory,
                             std::uint64_t offset, std::uint64_t size)
{
	std::uint8_t const *bytes = memory->local() + offset;
	Key const key{memory.get(), offset, size};
	auto it = _entries.find(key);
	// The key is a raw pointer, which a later memory object may reuse; the expired weak_ptr
	// exposes such a stale entry.
	if (it != _entries.end() && !it->second.memory.expired()) {
		Snapshot const &kept = *it->second.snapshot;
		if (std::memcmp(kept.bytes.data(), bytes, size) == 0)
			return it->second.snapshot;
	}
	Snapshot_ref fresh = snapshot_of(bytes, size);
	if (it != _entries.end())
		it->second = {memory, fresh};
	else {
		if (_entries.size() >= _prune_at)
			_prune();
		_entries.emplace(key, Entry{memory, fresh});
	}
	return fresh;
}

} // namespace Orvane::Host::Capture
