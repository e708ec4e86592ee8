/*
 * Finds the mapping that holds an address and reads dwords from it. find() searches by halves, so
 * the execution's mappings must come in ascending order. dword() stays within the one range found,
 * even where the next adjoins it.
 */
#include "host/capture/reader/capture_memory.h"

#include <algorithm>
#include <cstring>

namespace Orvane::Host::Capture
{

Memory::Memory(Capture_file const &file, Capture_file::Execution const &execution)
{
	for (Format::Mapping const &m : execution.mappings) {
		std::optional<Capture_file::Content> const c =
		        m.flags & Format::MAPPING_NO_CONTENTS ? std::nullopt : file.content(m.before);
		// A range without contents stays findable but gives no dwords.
		_ranges.push_back({m.va, m.size, c ? c->bytes : nullptr});
	}
}

Memory::Memory(std::uint64_t va, std::uint8_t const *bytes, std::uint64_t size)
{
	if (size)
		_ranges.push_back({in_space(va), size, bytes});
}

Memory::Range const *Memory::find(std::uint64_t address) const
{
	std::uint64_t const at = in_space(address);
	// Finds the first range beyond the address; only the one before can hold it. With ranges at
	// 0x1000 and 0x3000, 0x2500 leaves the first, whose size decides.
	auto it = std::upper_bound(_ranges.begin(), _ranges.end(), at,
	                           [](std::uint64_t a, Range const &r) { return a < r.va; });
	if (it == _ranges.begin())
		return nullptr;
	--it;
	return at - it->va < it->size ? &*it : nullptr;
}

std::optional<std::uint32_t> Memory::dword(std::uint64_t address) const
{
	std::uint64_t const at = in_space(address);
	Range const *r = find(at);
	if (!r || !r->bytes || r->size - (at - r->va) < 4)
		return std::nullopt;
	std::uint32_t value;
	std::memcpy(&value, r->bytes + (at - r->va), sizeof(value));
	return value;
}

} // namespace Orvane::Host::Capture
