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
	return offset - Registers::base < Registers::window;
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
	return ticks & ((1ULL << Registers::timestamp_bits) - 1);
}

std::uint32_t Engine_context::read(std::uint32_t offset) const
{
	if (is_timestamp(offset)) {
		std::uint64_t const t = timestamp();
		return offset == Registers::TIMESTAMP ? std::uint32_t(t) : std::uint32_t(t >> 32);
	}
	if (in_window(offset))
		return _window[(offset - Registers::base) / 4];
	auto const it = _others.find(offset);
	return it == _others.end() ? 0 : it->second;
}

void Engine_context::write(std::uint32_t offset, std::uint32_t value)
{
	if (is_timestamp(offset))
		return;
	if (in_window(offset))
		_window[(offset - Registers::base) / 4] = value;
	else
		_others[offset] = value;
}

} // namespace Gpu
