/*
 * Memory and register commands of the command streamer: register loads
 * and stores, immediate stores, memory copies, atomics and the post-sync
 * writes of MI_FLUSH_DW and PIPE_CONTROL.
 */
#include <cstring>

#include "host/engine/engine_batch.h"

namespace Gpu
{

namespace
{

constexpr std::uint32_t ADD_CS_MMIO_START = 1u << 19;

std::uint64_t address(std::uint32_t low, std::uint32_t high)
{
	return std::uint64_t(high) << 32 | low;
}

std::uint32_t register_offset(std::uint32_t dword, bool engine_relative)
{
	// The mask keeps bits 22-2. An engine-relative 0x358 becomes 0x2358, the TIMESTAMP register.
	return (dword & 0x7FFFFC) + (engine_relative ? Registers::base : 0);
}

void put32(std::uint8_t *at, std::uint32_t value)
{
	// Release order, so that a semaphore wait which sees this value also sees the stores made
	// before it.
	__atomic_store_n(reinterpret_cast<std::uint32_t *>(at), value, __ATOMIC_RELEASE);
}

void put64(std::uint8_t *at, std::uint64_t value)
{
	__atomic_store_n(reinterpret_cast<std::uint64_t *>(at), value, __ATOMIC_RELEASE);
}

std::uint32_t get32(std::uint8_t const *at)
{
	return __atomic_load_n(reinterpret_cast<std::uint32_t const *>(at), __ATOMIC_RELAXED);
}

} // namespace

void Batch_run::_load_register_imm(std::uint32_t header)
{
	// One header dword and then (register, value) pairs, so the length is odd and at least 3.
	if (_n < 3 || (_n - 1) % 2)
		fault(text("bad length ", _n));
	std::uint32_t const disabled = (header >> 8) & 0xF; /* bytes not written */
	std::uint32_t keep = 0;
	// Widens each disable bit to a byte: disabled = 3 gives keep = 0x0000FFFF, and loading
	// 0xAAAABBBB over 0x11112222 leaves 0xAAAA2222.
	for (unsigned byte = 0; byte < 4; byte++)
		if (disabled & (1u << byte))
			keep |= 0xFFu << (8 * byte);
	for (std::uint32_t i = 1; i + 1 < _n; i += 2) {
		std::uint32_t const reg = register_offset(_d[i], header & ADD_CS_MMIO_START);
		std::uint32_t const value = keep ? (_context.read(reg) & keep) | (_d[i + 1] & ~keep)
		                                 : _d[i + 1];
		_context.write(reg, value);
	}
}

void Batch_run::_load_register_mem(std::uint32_t header)
{
	std::uint32_t const reg = register_offset(_d[1], header & ADD_CS_MMIO_START);
	_context.write(reg, get32(target(address(_d[2], _d[3]), 4, 4)));
}

void Batch_run::_load_register_reg(std::uint32_t header)
{
	// Source and destination each have their own engine-relative bit, 18 and 19.
	std::uint32_t const from = register_offset(_d[1], header & (1u << 18));
	std::uint32_t const to = register_offset(_d[2], header & (1u << 19));
	_context.write(to, _context.read(from));
}

void Batch_run::_store_register_mem(std::uint32_t header)
{
	constexpr std::uint32_t PREDICATE_ENABLE = 1u << 21;
	std::uint32_t const reg = register_offset(_d[1], header & ADD_CS_MMIO_START);
	// Resolved before the predicate is tested, so the address goes through target() even when the
	// store is then skipped.
	std::uint8_t *to = target(address(_d[2], _d[3]), 4, 4);
	if ((header & PREDICATE_ENABLE) && !_context.predicate())
		return;
	put32(to, _context.read(reg));
}

void Batch_run::_store_data_imm(std::uint32_t header)
{
	constexpr std::uint32_t STORE_QWORD = 1u << 21;
	bool const qwords = header & STORE_QWORD;
	// The header and two address dwords are not data. The guard keeps the unsigned subtraction
	// from wrapping on a short command.
	std::uint32_t const count = _n > 3 ? _n - 3 : 0; /* data dwords */
	if (!count || (qwords && count % 2))
		fault(text("bad length ", _n));
	// The whole range is resolved in one call before the first dword is stored.
	std::uint8_t *to = target(address(_d[1], _d[2]), 4ULL * count, qwords ? 8 : 4);
	// Each pair goes out as one 64-bit atomic store, so a reader that loads the qword atomically
	// cannot see half of it. This is why an odd count is refused above.
	if (qwords)
		for (std::uint32_t i = 0; i < count; i += 2)
			put64(to + 4 * i, address(_d[3 + i], _d[4 + i]));
	else
		for (std::uint32_t i = 0; i < count; i++)
			put32(to + 4 * i, _d[3 + i]);
}

void Batch_run::_copy_mem_mem()
{
	std::uint8_t *to = target(address(_d[1], _d[2]), 4, 4);
	std::uint8_t const *from = target(address(_d[3], _d[4]), 4, 4);
	put32(to, get32(from));
}

void Batch_run::_flush_dw(std::uint32_t header)
{
	constexpr std::uint32_t NOTIFY = 1u << 8, STORE_DATA_INDEX = 1u << 21;
	// Length 4 carries one dword of immediate data, length 5 carries two.
	if (_n != 4 && _n != 5)
		fault(text("bad length ", _n));
	unsigned const post_sync = (header >> 14) & 3;
	if (post_sync == 2)
		fault(text("bad post-sync operation ", post_sync));
	if (post_sync) {
		if (header & STORE_DATA_INDEX)
			fault("no hardware status page for a store data index");
		/* bit 2 of the low dword selects the GGTT */
		std::uint64_t const at = address(_d[1] & ~4u, _d[2]);
		// A timestamp takes 8 bytes whatever the length; immediate data is as wide as the command
		// carries.
		bool const qword = post_sync == 3 || _n == 5;
		std::uint8_t *to = target(at, qword ? 8 : 4, 8);
		if (post_sync == 3)
			put64(to, _context.timestamp());
		else if (qword)
			put64(to, address(_d[3], _d[4]));
		else
			put32(to, _d[3]);
	}
	// Counted after the post-sync write, and also when there is none. Relaxed order suffices for a
	// plain count, but seeing the new count does not by itself make the written data visible to
	// another thread.
	if (header & NOTIFY)
		_context.user_interrupts.fetch_add(1, std::memory_order_relaxed);
}

void Batch_run::_pipe_control()
{
	constexpr std::uint32_t NOTIFY = 1u << 8, STORE_DATA_INDEX = 1u << 21,
	                        LRI_POST_SYNC = 1u << 23;
	std::uint32_t const flags = _d[1];
	unsigned const post_sync = (flags >> 14) & 3;
	// Keeps 48 address bits and drops the two lowest.
	std::uint64_t const at = address(_d[2] & ~3u, _d[3] & 0xFFFF);
	std::uint64_t const data = address(_d[4], _d[5]);
	// Both would use dwords 2 and 4, once as address and data and once as register and value, so
	// only one may be asked for.
	if ((flags & LRI_POST_SYNC) && post_sync)
		fault("LRI post-sync with a post-sync operation");
	if ((post_sync || (flags & LRI_POST_SYNC)) && (flags & STORE_DATA_INDEX))
		fault("no hardware status page for a store data index");
	// Here dword 2 is an absolute register offset, with no engine base added.
	if (flags & LRI_POST_SYNC)
		_context.write(register_offset(_d[2], false), _d[4]);
	else if (post_sync) {
		// All three operations write 8 bytes: 1 the immediate data, 2 a zero, 3 the timestamp.
		std::uint8_t *to = target(at, 8, 8);
		/* no pixel ever passes the simulated GPU's depth test */
		put64(to, post_sync == 1 ? data : post_sync == 2 ? 0 : _context.timestamp());
	}
	if (flags & NOTIFY)
		_context.user_interrupts.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Gpu
