/*
 * The engine's state of one context (one session), as a context image
 * holds it: the registers its batches loaded, from an all-zero state at
 * creation, kept from one batch of the context to the next; and what the
 * test API counts of the context's batches.
 *
 * Registers are 32-bit, named by their MMIO offset (bits 22-2 of the
 * offset fields). The render engine's own window (0x2000-0x2FFF) is held in
 * place; a register elsewhere is kept once loaded. Reads of a register
 * never loaded give 0. TIMESTAMP (0x2358 low, 0x235C high) reads a counter
 * of 36 valid bits that runs at the context's timestamp frequency from the
 * host's monotonic clock; writes to it change nothing.
 *
 * The registers belong to the engine thread, which touches them only while
 * it runs one of the context's batches; the counts may be read from any
 * thread.
 */
#ifndef ORVANE_HOST_ENGINE_ENGINE_CONTEXT_H
#define ORVANE_HOST_ENGINE_ENGINE_CONTEXT_H

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Gpu
{

namespace Registers
{

constexpr std::uint32_t base = 0x2000; /* the render engine's MMIO base */
constexpr std::uint32_t window = 0x1000;
constexpr std::uint32_t TIMESTAMP = 0x2358;
constexpr std::uint32_t TIMESTAMP_UDW = 0x235C;
constexpr std::uint32_t PREDICATE_RESULT_2 = 0x23BC;
constexpr std::uint32_t PREDICATE_SRC0 = 0x2400;
constexpr std::uint32_t PREDICATE_SRC1 = 0x2408;
constexpr std::uint32_t PREDICATE_DATA = 0x2410;
constexpr std::uint32_t PREDICATE_RESULT = 0x2418;
constexpr std::uint32_t PREDICATE_RESULT_1 = 0x241C;
constexpr std::uint32_t GPR0 = 0x2600;
constexpr unsigned gpr_count = 16;
constexpr unsigned timestamp_bits = 36;

constexpr std::uint32_t gpr(unsigned n)
{
	return GPR0 + 8 * n;
}

} // namespace Registers

class Engine_context
{
	std::array<std::uint32_t, Registers::window / 4> _window{}; /* but the GPRs */
	std::uint64_t _gprs[Registers::gpr_count]{};
	std::map<std::uint32_t, std::uint32_t> _others{};
	std::uint64_t const _frequency;

public:
	/* counts of the context's batches */
	std::atomic<std::uint64_t> user_interrupts{0};
	std::atomic<std::uint64_t> hangs{0};

	explicit Engine_context(std::uint64_t timestamp_frequency)
	    : _frequency(timestamp_frequency)
	{
	}

	/* The TIMESTAMP counter now, 36 bits. */
	std::uint64_t timestamp() const;

	std::uint32_t read(std::uint32_t offset) const;

	/* Raises std::bad_alloc when a register outside the window cannot be
	 * kept; nothing changes then. */
	void write(std::uint32_t offset, std::uint32_t value);

	/* 64-bit registers: low dword at offset, high at offset + 4. */
	std::uint64_t read64(std::uint32_t offset) const
	{
		return std::uint64_t(read(offset + 4)) << 32 | read(offset);
	}
	void write64(std::uint32_t offset, std::uint64_t value)
	{
		write(offset, std::uint32_t(value));
		write(offset + 4, std::uint32_t(value >> 32));
	}

	/* The general-purpose registers, without the lookup. */
	std::uint64_t gpr(unsigned n) const { return _gprs[n]; }
	void set_gpr(unsigned n, std::uint64_t value) { _gprs[n] = value; }
	std::uint64_t *gpr_file() { return _gprs; }

	bool predicate() const { return read(Registers::PREDICATE_RESULT) & 1; }

	/* The register state as (offset, value) dwords: every register that
	 * holds other than 0, the GPRs as their two halves, TIMESTAMP never;
	 * the render window in offset order, then the others in offset order.
	 * load() makes the state such a list describes, from all zero (the
	 * offsets of TIMESTAMP change nothing). For captures and their replay,
	 * while no batch of the context runs. */
	using Register = std::pair<std::uint32_t, std::uint32_t>;
	std::vector<Register> registers() const;
	void load(std::vector<Register> const &registers);
};

} // namespace Gpu

#endif
