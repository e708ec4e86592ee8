/*
 * Encodes drawing and store commands as dwords, one after the other, into memory that the caller
 * provides and keeps alive. Every write passes through _emit, which holds the bounds check.
 */
#include "batch.h"

namespace Draw
{

namespace
{

/* MI commands */
constexpr std::uint32_t mi_batch_buffer_end = 0x05000000;
// In this and the two blit headers the low digit is the command's length in dwords minus two:
// store writes 4, fill 7 and copy 10.
constexpr std::uint32_t mi_store_data_imm_1 = 0x10000002; /* one data dword */

/* 2D commands, with write alpha and write RGB set */
constexpr std::uint32_t xy_color_blt = 0x54300005;
constexpr std::uint32_t xy_src_copy_blt = 0x54F00008;

/* BR13: colour depth 32 bits per pixel, raster operation, pitch */
constexpr std::uint32_t br13_32bpp = 3u << 24;
constexpr std::uint32_t rop_fill = 0xF0u << 16;
constexpr std::uint32_t rop_copy = 0xCCu << 16;

// The row goes into the upper half: x 3, y 2 gives 0x00020003.
std::uint32_t yx(unsigned x, unsigned y)
{
	return (std::uint32_t(y) & 0xFFFF) << 16 | (std::uint32_t(x) & 0xFFFF);
}

} // namespace

// On Overflow the dwords already written stay and remain counted, but the command's own counter is
// not raised.
void Batch::_emit(std::uint32_t dw)
{
	if (_count >= _capacity)
		throw Overflow();
	_dwords[_count++] = dw;
}

void Batch::_address(std::uint64_t address)
{
	// The low half comes first.
	_emit(std::uint32_t(address));
	_emit(std::uint32_t(address >> 32));
}

void Batch::fill(Surface const &dst, Rect const &r, std::uint32_t colour)
{
	_emit(xy_color_blt);
	_emit(br13_32bpp | rop_fill | (dst.pitch & 0xFFFF));
	_emit(yx(r.x1, r.y1));
	_emit(yx(r.x2, r.y2));
	_address(dst.address);
	_emit(colour);
	_fills++;
}

void Batch::copy(Surface const &dst, Rect const &r, Surface const &src, unsigned sx, unsigned sy)
{
	_emit(xy_src_copy_blt);
	_emit(br13_32bpp | rop_copy | (dst.pitch & 0xFFFF));
	_emit(yx(r.x1, r.y1));
	_emit(yx(r.x2, r.y2));
	_address(dst.address);
	_emit(yx(sx, sy));
	_emit(src.pitch & 0xFFFF);
	_address(src.address);
	_copies++;
}

void Batch::store(std::uint64_t address, std::uint32_t value)
{
	_emit(mi_store_data_imm_1);
	_address(address);
	_emit(value);
	_stores++;
}

void Batch::end()
{
	_emit(mi_batch_buffer_end);
}

} // namespace Draw
