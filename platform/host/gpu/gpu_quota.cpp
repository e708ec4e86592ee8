/*
 * Quota accounting of a GPU session.
 */
#include "host/gpu/gpu_quota.h"

#include "orvane/gpu_session.h"

namespace Gpu
{

// Keeps use at or below quota in both resources: check() tests both before withdraw() changes
// either, so the subtractions here cannot wrap.
void Quota::check(Charge const &charge) const
{
	if (charge.ram > _ram_quota - _ram_used)
		throw Session::Out_of_ram();
	if (charge.caps > _cap_quota - _caps_used)
		throw Session::Out_of_caps();
}

void Quota::withdraw(Charge const &charge)
{
	check(charge);
	_ram_used += charge.ram;
	_caps_used += charge.caps;
}

void Quota::replenish(Charge const &charge)
{
	// Clamped at zero: returning 300 with 256 used leaves 0.
	_ram_used -= charge.ram <= _ram_used ? charge.ram : _ram_used;
	_caps_used -= charge.caps <= _caps_used ? charge.caps : _caps_used;
}

void Quota::upgrade(std::uint64_t ram, std::uint64_t caps)
{
	_ram_quota += ram;
	_cap_quota += caps;
}

} // namespace Gpu
