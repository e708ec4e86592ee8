/*
 * Quota of a GPU session and what its operations cost.
 *
 * A session holds a RAM quota and a capability quota, paid from the
 * component's budget when the session opens and by each upgrade, and given
 * back to the budget when the session closes. Operations charge the session
 * before they change anything and return the charge when their object goes
 * away; a charge that does not fit raises Gpu::Session::Out_of_ram or
 * Out_of_caps and changes nothing. Not thread safe: the session's lock
 * guards it.
 */
#ifndef ORVANE_HOST_GPU_QUOTA_H
#define ORVANE_HOST_GPU_QUOTA_H

#include <cstddef>
#include <cstdint>

namespace Gpu
{

namespace Cost
{

constexpr std::uint64_t page_size = 0x1000;

/* The session itself: its information block and its capability. */
constexpr std::uint64_t session_ram = page_size;
constexpr std::uint64_t session_caps = 1;

/* Bookkeeping of one VRAM allocation or import (its bytes come on top of an
 * allocation), of one GPU mapping, and one page table page per 2 MiB of GPU
 * address space that any mapping touches. */
constexpr std::uint64_t vram_record_ram = 256;
constexpr std::uint64_t mapping_record_ram = 64;
constexpr std::uint64_t page_table_ram = page_size;

/* One capability per VRAM allocation, per import and per exported VRAM. */
constexpr std::uint64_t vram_caps = 1;
constexpr std::uint64_t import_caps = 1;
constexpr std::uint64_t export_caps = 1;

/* Bytes of VRAM for a request of size bytes (whole pages, at least one),
 * or 0 when the size cannot be rounded without overflow. */
constexpr std::uint64_t vram_bytes(std::uint64_t size)
{
	if (size == 0)
		return page_size;
	if (size > UINT64_MAX - (page_size - 1))
		return 0;
	return (size + page_size - 1) & ~(page_size - 1);
}

} // namespace Cost

struct Charge {
	std::uint64_t ram = 0;
	std::uint64_t caps = 0;
};

class Quota
{
	std::uint64_t _ram_quota;
	std::uint64_t _cap_quota;
	std::uint64_t _ram_used = 0;
	std::uint64_t _caps_used = 0;

public:
	Quota(std::uint64_t ram, std::uint64_t caps) : _ram_quota(ram), _cap_quota(caps) {}

	/* Raises Gpu::Session::Out_of_ram or Out_of_caps when the charge does
	 * not fit the quota left. */
	void check(Charge const &charge) const;

	/* check, then take the charge. */
	void withdraw(Charge const &charge);
	void replenish(Charge const &charge);
	void upgrade(std::uint64_t ram, std::uint64_t caps);

	std::uint64_t ram_quota() const { return _ram_quota; }
	std::uint64_t cap_quota() const { return _cap_quota; }
	std::uint64_t ram_used() const { return _ram_used; }
	std::uint64_t caps_used() const { return _caps_used; }
};

} // namespace Gpu

#endif
