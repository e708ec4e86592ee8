/*
 * The 2D commands of the command streamer, decoded from their dwords.
 */
#include "host/engine/engine_batch.h"
#include "host/engine/engine_blit.h"
#include "host/engine/gpu_commands.h"

namespace Gpu
{

namespace
{

using namespace Commands;

struct Br13 {
	std::uint32_t pitch;
	unsigned cpp;
};

// Faults unless bits 16 to 23 hold the one raster operation the caller expects and the depth is 8
// or 32 bits; the low 16 bits are an unsigned pitch in bytes.
Br13 decode_br13(Batch_run const &run, std::uint32_t br13, std::uint32_t rop)
{
	std::uint32_t const op = (br13 >> 16) & 0xFF;
	if (op != rop)
		run.fault(text("raster operation ", Orvane::Hex(op), " not allowed"));
	std::uint32_t const depth = (br13 >> 24) & 3;
	if (depth != DEPTH_8 && depth != DEPTH_32)
		run.fault(text("colour depth ", depth, " not allowed"));
	return {br13 & 0xFFFF, depth == DEPTH_32 ? 4u : 1u};
}

struct Rectangle {
	std::uint32_t x1, y1, x2, y2;

	// Each corner packs x in the low half and y in the high half: 0x00020010 is x 16, y 2. The
	// bottom right corner is exclusive.
	Rectangle(std::uint32_t top_left, std::uint32_t bottom_right)
	    : x1(top_left & 0xFFFF), y1(top_left >> 16), x2(bottom_right & 0xFFFF),
	      y2(bottom_right >> 16)
	{
	}

	// Must be asked before columns() and rows(), which subtract unsigned: x1 = 5 and x2 = 3 would
	// give 4294967294 columns.
	bool empty() const { return x2 <= x1 || y2 <= y1; }
	std::uint64_t columns() const { return x2 - x1; }
	std::uint64_t rows() const { return y2 - y1; }
};

/* The head that XY_COLOR_BLT and XY_SRC_COPY_BLT share, dwords 1 to 5 of
 * the command: BR13, the destination rectangle and the destination
 * address. */
struct Blit_head {
	Br13 const br13;
	Rectangle const r;
	std::uint64_t const dst;

	Blit_head(Batch_run const &run, std::uint32_t const *d, std::uint32_t rop)
	    : br13(decode_br13(run, d[1], rop)), r(d[2], d[3]),
	      dst(std::uint64_t(d[5]) << 32 | d[4])
	{
	}
};

constexpr std::uint32_t DST_TILED = 1u << 11, SRC_TILED = 1u << 15;

} // namespace

/* The host memory of a rectangle's bytes, which one mapping must hold. */
std::uint8_t *Batch_run::_rect(std::uint64_t addr, std::uint32_t pitch, std::uint32_t x,
                               std::uint32_t y, unsigned cpp, std::uint64_t width,
                               std::uint64_t rows)
{
	if (addr & 3)
		fault(text("misaligned address ", Orvane::Hex(addr)));
	std::uint64_t const into = std::uint64_t(y) * pitch + std::uint64_t(x) * cpp;
	std::uint64_t const first = addr + into;
	// Only the base is cut to the address space. An offset that carries past its end does not wrap
	// to low addresses but faults as unmapped.
	std::uint64_t const va = (addr & (Address_space::limit - 1)) + into;
	// The last row counts only its width, so a rectangle may end exactly where its mapping does:
	// pitch 64, width 16 and 4 rows need 3 * 64 + 16 = 208 bytes. Zero rows would wrap, so callers
	// return early on empty rectangles.
	std::uint64_t const bytes = (rows - 1) * pitch + width;
	Address_space::Mapping const *const m = va < Address_space::limit ? _space.find(va) : nullptr;
	if (!m)
		fault(text("unmapped address ", Orvane::Hex(first)));
	_reach(m);
	std::uint8_t *local = _space.translate(va, bytes);
	if (!local)
		fault(text("blit rectangle leaves its mapping at ", Orvane::Hex(first)));
	return local;
}

void Batch_run::_account_blit(std::uint64_t bytes)
{
	// The subtraction cannot wrap, as _blitted never passes the maximum. Using up the budget
	// exactly is allowed.
	if (bytes > max_blit_bytes - _blitted)
		stop(Batch_outcome::Kind::HANG,
		     text("blit budget of ", max_blit_bytes, " bytes exhausted"));
	_blitted += bytes;
}

void Batch_run::_color_blt(std::uint32_t header)
{
	if (header & DST_TILED)
		fault("tiled surfaces not simulated");
	Blit_head const h(*this, _d, ROP_FILL);
	if (h.r.empty())
		return;
	std::uint64_t const width = h.r.columns() * h.br13.cpp;
	std::uint8_t *local =
	        _rect(h.dst, h.br13.pitch, h.r.x1, h.r.y1, h.br13.cpp, width, h.r.rows());
	_account_blit(width * h.r.rows());
	Blit::fill({local, h.br13.pitch}, width, h.r.rows(), h.br13.cpp, _d[6]);
	// A large blit costs only a few dwords of the budget, so the periodic clock reading in
	// _account would notice its time late.
	_check_time();
}

void Batch_run::_src_copy_blt(std::uint32_t header)
{
	if (header & (DST_TILED | SRC_TILED))
		fault("tiled surfaces not simulated");
	Blit_head const h(*this, _d, ROP_COPY);
	std::uint32_t const src_x = _d[6] & 0xFFFF, src_y = _d[6] >> 16;
	std::uint32_t const src_pitch = _d[7] & 0xFFFF;
	std::uint64_t const src = std::uint64_t(_d[9]) << 32 | _d[8];
	if (h.r.empty())
		return;
	std::uint64_t const width = h.r.columns() * h.br13.cpp;
	std::uint8_t *to =
	        _rect(h.dst, h.br13.pitch, h.r.x1, h.r.y1, h.br13.cpp, width, h.r.rows());
	// Both rectangles are resolved before the first byte is written, so a bad source leaves the
	// destination untouched. The source takes its size from the destination rectangle.
	std::uint8_t *from = _rect(src, src_pitch, src_x, src_y, h.br13.cpp, width, h.r.rows());
	_account_blit(width * h.r.rows());
	Blit::copy({to, h.br13.pitch}, {from, src_pitch}, width, h.r.rows());
	_check_time();
}

} // namespace Gpu
