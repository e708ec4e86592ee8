/*
 * One execution of the simulated GPU: runs a batch through a session's
 * address space until MI_BATCH_BUFFER_END or a fault.
 *
 * The batch starts in VRAM memory that the caller resolved; a
 * MI_BATCH_BUFFER_START continues at a GPU address. An address in a command
 * names its low 48 bits, as map_gpu takes them. A fault ends the
 * execution and is answered as its message: an unknown command, an unmapped
 * or misaligned address, a raster operation or colour depth that the
 * command does not allow, a blit rectangle that leaves its mapping, more
 * than max_dwords dwords read, or more than max_blit_bytes bytes blitted
 * (the engine's hang check). Every check of a command comes before its
 * first write, so a faulting command writes nothing; nothing is ever written
 * outside a mapping. Runs on the engine thread with the session's lock held.
 */
#ifndef ORVANE_HOST_ENGINE_BATCH_H
#define ORVANE_HOST_ENGINE_BATCH_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/gpu/gpu_address_space.h"

namespace Gpu
{

class Batch_run
{
public:
	static constexpr std::uint64_t max_dwords = 1ULL << 20;
	static constexpr std::uint64_t max_blit_bytes = 1ULL << 32;

private:
	Address_space const &_space;

	/* where the next dword comes from */
	std::uint8_t const *_at;
	std::uint64_t _left;   /* bytes readable at _at */
	bool _virtual = false; /* reading through the address space */
	std::uint64_t _va = 0; /* GPU address of _at when _virtual */
	std::uint64_t _dwords = 0;
	std::uint64_t _blitted = 0;

	std::uint32_t _fetch();

	/* Fetches the next dwords of the batch into d, in order. */
	template <std::size_t N> void _fetch_all(std::uint32_t (&d)[N])
	{
		for (std::uint32_t &dword : d)
			dword = _fetch();
	}

	bool _mi(std::uint32_t header);
	void _blt(std::uint32_t header);
	void _store(std::uint32_t header);
	void _color_blt();
	void _src_copy_blt();
	void _account(std::uint64_t bytes);
	std::uint8_t *_rect(std::uint64_t address, std::uint32_t pitch, std::uint32_t x,
	                    std::uint32_t y, unsigned cpp, std::uint64_t width, std::uint64_t rows);

public:
	/* The batch's first dword at 'start', 'bytes' readable from there. */
	Batch_run(Address_space const &space, std::uint8_t const *start, std::uint64_t bytes)
	    : _space(space), _at(start), _left(bytes)
	{
	}

	/* Runs the batch; the fault's message, or nothing. */
	std::optional<std::string> run();

	std::uint64_t dwords() const { return _dwords; }
};

} // namespace Gpu

#endif
