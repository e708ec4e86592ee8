/*
 * A few headers of the simulated GPU's commands, and a small writer of
 * batches for tests, tools and benchmarks. The command table
 * (command_table.h) names every command; the guide's command-set section
 * tells what each executed one does.
 *
 * Commands are little-endian dwords; addresses are GPU virtual addresses of
 * the session's address space (low dword, then high dword).
 *
 *   MI_NOOP                 1 dword                      nothing
 *   MI_BATCH_BUFFER_END     1 dword                      ends the batch
 *   MI_STORE_DATA_IMM       address, 1 or 2 data dwords  stores the data
 *   MI_FLUSH_DW             address, 2 data dwords       no post-sync write
 *   MI_BATCH_BUFFER_START   address                      continues there
 *   XY_COLOR_BLT            BR13, y1x1, y2x2, address, colour
 *   XY_SRC_COPY_BLT         BR13, y1x1, y2x2, address, source y1x1,
 *                           source pitch, source address
 *
 * BR13: bits 15-0 destination pitch in bytes, 23-16 raster operation (0xF0
 * fill, 0xCC copy), 25-24 colour depth (0: 8, 3: 32 bits per pixel).
 * Rectangles are [x1, x2) x [y1, y2). Bits 21-20 of the 2D headers (write
 * alpha, write RGB) may be set or clear.
 */
#ifndef ORVANE_HOST_GPU_COMMANDS_H
#define ORVANE_HOST_GPU_COMMANDS_H

#include <cstdint>
#include <vector>

namespace Gpu::Commands
{

constexpr std::uint32_t MI_NOOP = 0x00000000;
constexpr std::uint32_t MI_BATCH_BUFFER_END = 0x05000000;
constexpr std::uint32_t MI_STORE_DATA_IMM = 0x10000002;       /* one data dword */
constexpr std::uint32_t MI_STORE_DATA_IMM_QWORD = 0x10000003; /* two data dwords */
constexpr std::uint32_t MI_FLUSH_DW = 0x13000003;
constexpr std::uint32_t MI_BATCH_BUFFER_START = 0x18800101;
constexpr std::uint32_t XY_COLOR_BLT = 0x54300005;
constexpr std::uint32_t XY_SRC_COPY_BLT = 0x54F00008;

/* bits 21-20 of the 2D headers */
constexpr std::uint32_t BLT_WRITE_MASK = 0x00300000;

constexpr std::uint32_t ROP_FILL = 0xF0;
constexpr std::uint32_t ROP_COPY = 0xCC;
constexpr std::uint32_t DEPTH_8 = 0;
constexpr std::uint32_t DEPTH_32 = 3;

constexpr std::uint32_t br13(std::uint32_t pitch, std::uint32_t rop, std::uint32_t depth)
{
	return (pitch & 0xFFFF) | (rop & 0xFF) << 16 | (depth & 3) << 24;
}

constexpr std::uint32_t yx(std::uint32_t y, std::uint32_t x)
{
	return (y & 0xFFFF) << 16 | (x & 0xFFFF);
}

constexpr std::uint32_t low(std::uint64_t address)
{
	return std::uint32_t(address);
}
constexpr std::uint32_t high(std::uint64_t address)
{
	return std::uint32_t(address >> 32);
}

struct Rect {
	std::uint32_t x1, y1, x2, y2;
};

/* Writes commands one after the other into a vector of dwords. */
class Batch
{
	std::vector<std::uint32_t> _dwords{};

public:
	Batch &noop() { return put({MI_NOOP}); }
	Batch &end() { return put({MI_BATCH_BUFFER_END}); }
	Batch &flush() { return put({MI_FLUSH_DW, 0, 0, 0, 0}); }

	Batch &store(std::uint64_t address, std::uint32_t value)
	{
		return put({MI_STORE_DATA_IMM, low(address), high(address), value});
	}

	Batch &store(std::uint64_t address, std::uint32_t first, std::uint32_t second)
	{
		return put({MI_STORE_DATA_IMM_QWORD, low(address), high(address), first, second});
	}

	Batch &jump(std::uint64_t address)
	{
		return put({MI_BATCH_BUFFER_START, low(address), high(address)});
	}

	Batch &fill(std::uint64_t dst, std::uint32_t pitch, std::uint32_t depth, Rect r,
	            std::uint32_t colour)
	{
		return put({XY_COLOR_BLT, br13(pitch, ROP_FILL, depth), yx(r.y1, r.x1),
		            yx(r.y2, r.x2), low(dst), high(dst), colour});
	}

	Batch &copy(std::uint64_t dst, std::uint32_t pitch, std::uint32_t depth, Rect r,
	            std::uint64_t src, std::uint32_t src_pitch, std::uint32_t src_x,
	            std::uint32_t src_y)
	{
		return put({XY_SRC_COPY_BLT, br13(pitch, ROP_COPY, depth), yx(r.y1, r.x1),
		            yx(r.y2, r.x2), low(dst), high(dst), yx(src_y, src_x),
		            src_pitch & 0xFFFF, low(src), high(src)});
	}

	Batch &put(std::initializer_list<std::uint32_t> dwords)
	{
		_dwords.insert(_dwords.end(), dwords);
		return *this;
	}

	std::vector<std::uint32_t> const &dwords() const { return _dwords; }
	std::uint32_t const *data() const { return _dwords.data(); }
	std::size_t bytes() const { return _dwords.size() * sizeof(std::uint32_t); }
};

} // namespace Gpu::Commands

#endif
