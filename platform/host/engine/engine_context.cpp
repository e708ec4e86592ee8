/*
 * A context's registers and its TIMESTAMP counter.
 */
#include "host/engine/engine_context.h"

#include <ctime>

namespace Gpu
{

namespace
{

bool in_window(std::uint32_t offset)
{
	// The subtraction is unsigned, so one comparison checks both ends: 0x1FFC - 0x2000 wraps to
	// 0xFFFFFFFC and fails.
	return offset - Registers::base < Registers::window;
}

/* The GPR and the half of it that an offset names, if it names one. */
bool in_gprs(std::uint32_t offset, unsigned &n, unsigned &shift)
{
	// The GPRs lie inside the render window as well, so callers have to ask here before
	// in_window(). Offset 0x260C gives into = 12, hence GPR 1 and shift 32, its high half.
	std::uint32_t const into = offset - Registers::GPR0;
	if (into >= 8 * Registers::gpr_count)
		return false;
	n = into / 8;
	shift = into % 8 ? 32 : 0;
	return true;
}

bool is_timestamp(std::uint32_t offset)
{
	return offset == Registers::TIMESTAMP || offset == Registers::TIMESTAMP_UDW;
}

} // namespace

std::uint64_t Engine_context::timestamp() const
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	/* ticks = ns * frequency / 10^9, without overflow for any time */
	std::uint64_t const ticks = std::uint64_t(now.tv_sec) * _frequency +
	                            std::uint64_t(now.tv_nsec) * _frequency / 1000000000u;
	// The masked counter wraps to 0 after 2^36 ticks.
	return ticks & ((1ULL << Registers::timestamp_bits) - 1);
}

std::uint32_t Engine_context::read(std::uint32_t offset) const
{
	if (is_timestamp(offset)) {
		std::uint64_t const t = timestamp();
		return offset == Registers::TIMESTAMP ? std::uint32_t(t) : std::uint32_t(t >> 32);
	}
	unsigned n, shift;
	if (in_gprs(offset, n, shift))
		return std::uint32_t(_gprs[n] >> shift);
	if (in_window(offset))
		return _window[(offset - Registers::base) / 4];
	// find() instead of operator[], so that reading an unknown register adds no entry.
	auto const it = _others.find(offset);
	return it == _others.end() ? 0 : it->second;
}

void Engine_context::write(std::uint32_t offset, std::uint32_t value)
{
	if (is_timestamp(offset))
		return;
	unsigned n, shift;
	// Replaces one half and keeps the other: a write to 0x2604 changes bits 63-32 of GPR 0 alone.
	if (in_gprs(offset, n, shift))
		_gprs[n] = (_gprs[n] & ~(0xFFFFFFFFULL << shift)) | std::uint64_t(value) << shift;
	else if (in_window(offset))
		_window[(offset - Registers::base) / 4] = value;
	else
		_others[offset] = value;
}

std::vector<Engine_context::Register> Engine_context::registers() const
{
	std::vector<Register> out;
	// Going through read() yields the GPR halves at their own offsets, since _window does not hold
	// them.
	for (std::uint32_t offset = Registers::base; offset < Registers::base + Registers::window;
	     offset += 4)
		if (std::uint32_t const value = is_timestamp(offset) ? 0 : read(offset))
			out.emplace_back(offset, value);
	for (auto const &[offset, value] : _others)
		if (value)
			out.emplace_back(offset, value);
	return out;
}

void Engine_context::load(std::vector<Register> const &registers)
{
	// All three stores are emptied first, because the list leaves out registers that hold 0.
	_window.fill(0);
	for (std::uint64_t &g : _gprs)
		g = 0;
	_others.clear();
	for (auto const &[offset, value] : registers)
		write(offset, value);
}

} // namespace Gpu
