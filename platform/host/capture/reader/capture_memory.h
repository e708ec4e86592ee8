/*
 * Capture::Memory: GPU memory of one execution as a capture holds it, the
 * mappings with their contents before the execution, to read dwords of
 * batches from and to tell which mapping an address lies in. A bare batch
 * file makes one mapping of its own. Reads past the mappings answer
 * nothing. Refers to the capture's bytes: the capture outlives it.
 */
#ifndef ORVANE_HOST_CAPTURE_MEMORY_H
#define ORVANE_HOST_CAPTURE_MEMORY_H

#include <cstdint>
#include <optional>
#include <vector>

#include "host/capture/reader/capture_reader.h"

namespace Orvane::Host::Capture
{

class Memory
{
public:
	struct Range {
		std::uint64_t va, size;
		std::uint8_t const *bytes; /* null: contents not kept */
	};

private:
	std::vector<Range> _ranges{}; /* by address, without overlaps */

public:
	Memory(Capture_file const &file, Capture_file::Execution const &execution);
	Memory(std::uint64_t va, std::uint8_t const *bytes, std::uint64_t size);

	/* The mapping that holds the address (its low 48 bits), or null. */
	Range const *find(std::uint64_t address) const;

	std::optional<std::uint32_t> dword(std::uint64_t address) const;
};

/* An address as the address space takes it: its low 48 bits. */
constexpr std::uint64_t in_space(std::uint64_t address)
{
	return address & ((1ULL << 48) - 1);
}

} // namespace Orvane::Host::Capture

#endif
