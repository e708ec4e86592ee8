/*
 * Capture::Snapshots: the contents of GPU memory as the capture last saw
 * them, one snapshot per VRAM range (memory, offset, size), with its
 * digest. take() answers the kept snapshot when the bytes did not change
 * since (a comparison, no hash), else a new one that it keeps instead.
 * Snapshots are immutable and shared: an execution record holds those it
 * names. Ranges of memory that went away are dropped now and then. Not
 * thread safe: the capture's lock guards it.
 */
#ifndef ORVANE_HOST_CAPTURE_SNAPSHOTS_H
#define ORVANE_HOST_CAPTURE_SNAPSHOTS_H

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "host/capture/sha256.h"
#include "host/gpu/gpu_memory.h"

namespace Orvane::Host::Capture
{

struct Snapshot {
	std::vector<std::uint8_t> bytes;
	Digest digest;
};

using Snapshot_ref = std::shared_ptr<Snapshot const>;

/* A copy of the bytes and their digest. */
Snapshot_ref snapshot_of(std::uint8_t const *bytes, std::size_t size);

class Snapshots
{
	struct Key {
		Gpu::Host_memory const *memory;
		std::uint64_t offset, size;
		auto operator<=>(Key const &) const = default;
	};
	struct Entry {
		std::weak_ptr<Gpu::Host_memory> memory;
		Snapshot_ref snapshot;
	};

	std::map<Key, Entry> _entries{};
	std::size_t _prune_at = 64;

	void _prune();

public:
	Snapshot_ref take(std::shared_ptr<Gpu::Host_memory> const &memory, std::uint64_t offset,
	                  std::uint64_t size);

	void clear() { _entries.clear(); }
};

} // namespace Orvane::Host::Capture

#endif
