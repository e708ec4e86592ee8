/*
 * The command interpreter of the simulated GPU.
 */
#include "host/engine/engine_batch.h"

#include <cstring>

#include "host/engine/engine_blit.h"
#include "host/engine/gpu_commands.h"
#include "orvane/log.h"

namespace Gpu
{

namespace
{

using namespace Commands;

struct Fault {
	std::string message;
};

template <typename... ARGS> [[noreturn]] void fault(ARGS const &...args)
{
	Fault f;
	(Orvane::Log::append(f.message, args), ...);
	throw f;
}

constexpr std::uint32_t MI_OPCODE_NOOP = 0x00;
constexpr std::uint32_t MI_OPCODE_BATCH_BUFFER_END = 0x0A;
constexpr std::uint32_t MI_OPCODE_STORE_DATA_IMM = 0x20;
constexpr std::uint32_t MI_OPCODE_FLUSH_DW = 0x26;
constexpr std::uint32_t MI_OPCODE_BATCH_BUFFER_START = 0x31;

constexpr std::uint32_t mi_opcode(std::uint32_t header)
{
	return (header >> 23) & 0x3F;
}
constexpr std::uint32_t length(std::uint32_t header)
{
	return header & 0xFF;
}

static_assert(mi_opcode(MI_BATCH_BUFFER_END) == MI_OPCODE_BATCH_BUFFER_END);
static_assert(mi_opcode(MI_STORE_DATA_IMM) == MI_OPCODE_STORE_DATA_IMM);
static_assert(mi_opcode(MI_FLUSH_DW) == MI_OPCODE_FLUSH_DW);
static_assert(mi_opcode(MI_BATCH_BUFFER_START) == MI_OPCODE_BATCH_BUFFER_START);

std::uint64_t address(std::uint32_t low, std::uint32_t high)
{
	return std::uint64_t(high) << 32 | low;
}

/* The address that a command's address names in the 48-bit address space:
 * its low 48 bits, as the session's mappings take them, so that the
 * canonical form of a high address (bits 63-48 copies of bit 47) reaches
 * the mapping made at it. Messages show the address as the command gave it. */
std::uint64_t in_space(std::uint64_t addr)
{
	return addr & (Address_space::limit - 1);
}

void check_aligned(std::uint64_t addr)
{
	if (addr & 3)
		fault("misaligned address ", Orvane::Hex(addr));
}

} // namespace

std::uint32_t Batch_run::_fetch()
{
	if (++_dwords > max_dwords)
		fault("batch exceeds ", max_dwords, " dwords");
	if (_left < 4) {
		if (!_virtual)
			fault("batch runs past the end of its VRAM");
		Address_space::Span span = _space.span(_va);
		if (span.bytes < 4)
			fault("unmapped address ", Orvane::Hex(_va));
		_at = span.local;
		_left = span.bytes;
	}
	std::uint32_t value;
	std::memcpy(&value, _at, sizeof(value));
	_at += 4;
	_left -= 4;
	_va += 4;
	return value;
}

std::optional<std::string> Batch_run::run()
{
	try {
		for (;;) {
			std::uint32_t header = _fetch();
			switch (header >> 29) {
			case 0:
				if (!_mi(header))
					return std::nullopt;
				break;
			case 2:
				_blt(header);
				break;
			default:
				fault("unknown command ", Orvane::Hex(header));
			}
		}
	} catch (Fault &f) {
		return std::move(f.message);
	}
}

bool Batch_run::_mi(std::uint32_t header)
{
	switch (mi_opcode(header)) {
	case MI_OPCODE_NOOP:
		return true;
	case MI_OPCODE_BATCH_BUFFER_END:
		return false;
	case MI_OPCODE_STORE_DATA_IMM:
		_store(header);
		return true;
	case MI_OPCODE_FLUSH_DW:
		if (length(header) != 3 && length(header) != 4)
			break;
		for (unsigned i = 0; i <= length(header); i++)
			_fetch();
		return true;
	case MI_OPCODE_BATCH_BUFFER_START: {
		if (length(header) != 1)
			break;
		std::uint32_t low = _fetch();
		std::uint64_t target = address(low, _fetch());
		check_aligned(target);
		_virtual = true;
		_va = in_space(target);
		_left = 0; /* resolved by the next fetch */
		return true;
	}
	}
	fault("unknown command ", Orvane::Hex(header));
}

void Batch_run::_store(std::uint32_t header)
{
	unsigned const count = length(header) - 1; /* data dwords */
	if (count != 1 && count != 2)
		fault("unknown command ", Orvane::Hex(header));
	std::uint32_t low = _fetch();
	std::uint64_t const target = address(low, _fetch());
	std::uint32_t data[2];
	for (unsigned i = 0; i < count; i++)
		data[i] = _fetch();
	check_aligned(target);

	std::uint8_t *local[2];
	for (unsigned i = 0; i < count; i++) {
		std::uint64_t const at = in_space(target) + 4 * i;
		local[i] = at < Address_space::limit ? _space.translate(at, 4) : nullptr;
		if (!local[i])
			fault("unmapped address ", Orvane::Hex(target + 4 * i));
	}
	for (unsigned i = 0; i < count; i++)
		std::memcpy(local[i], &data[i], sizeof(data[i]));
}

void Batch_run::_blt(std::uint32_t header)
{
	switch (header & ~BLT_WRITE_MASK) {
	case XY_COLOR_BLT & ~BLT_WRITE_MASK:
		_color_blt();
		return;
	case XY_SRC_COPY_BLT & ~BLT_WRITE_MASK:
		_src_copy_blt();
		return;
	}
	fault("unknown command ", Orvane::Hex(header));
}

namespace
{

struct Br13 {
	std::uint32_t pitch;
	unsigned cpp;
};

Br13 decode_br13(std::uint32_t br13, std::uint32_t rop, char const *command)
{
	std::uint32_t const op = (br13 >> 16) & 0xFF;
	if (op != rop)
		fault("raster operation ", Orvane::Hex(op), " not allowed for ", command);
	std::uint32_t const depth = (br13 >> 24) & 3;
	if (depth != DEPTH_8 && depth != DEPTH_32)
		fault("colour depth ", depth, " not allowed for ", command);
	return {br13 & 0xFFFF, depth == DEPTH_32 ? 4u : 1u};
}

} // namespace

/* The host memory of a rectangle's bytes, which one mapping must hold. */
std::uint8_t *Batch_run::_rect(std::uint64_t addr, std::uint32_t pitch, std::uint32_t x,
                               std::uint32_t y, unsigned cpp, std::uint64_t width,
                               std::uint64_t rows)
{
	check_aligned(addr);
	std::uint64_t const into = std::uint64_t(y) * pitch + std::uint64_t(x) * cpp;
	std::uint64_t const first = addr + into;
	std::uint64_t const va = in_space(addr) + into;
	std::uint64_t const bytes = (rows - 1) * pitch + width;
	if (va >= Address_space::limit || !_space.find(va))
		fault("unmapped address ", Orvane::Hex(first));
	std::uint8_t *local = _space.translate(va, bytes);
	if (!local)
		fault("blit rectangle leaves its mapping at ", Orvane::Hex(first));
	return local;
}

namespace
{

struct Rectangle {
	std::uint32_t x1, y1, x2, y2;

	Rectangle(std::uint32_t top_left, std::uint32_t bottom_right)
	    : x1(top_left & 0xFFFF), y1(top_left >> 16), x2(bottom_right & 0xFFFF),
	      y2(bottom_right >> 16)
	{
	}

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

	Blit_head(std::uint32_t const *d, std::uint32_t rop, char const *command)
	    : br13(decode_br13(d[0], rop, command)), r(d[1], d[2]), dst(address(d[3], d[4]))
	{
	}
};

} // namespace

void Batch_run::_account(std::uint64_t bytes)
{
	if (bytes > max_blit_bytes - _blitted)
		fault("batch exceeds ", max_blit_bytes, " blitted bytes");
	_blitted += bytes;
}

void Batch_run::_color_blt()
{
	std::uint32_t d[6];
	_fetch_all(d);
	Blit_head const h(d, ROP_FILL, "XY_COLOR_BLT");
	if (h.r.empty())
		return;
	std::uint64_t const width = h.r.columns() * h.br13.cpp;
	std::uint8_t *local =
	        _rect(h.dst, h.br13.pitch, h.r.x1, h.r.y1, h.br13.cpp, width, h.r.rows());
	_account(width * h.r.rows());
	Blit::fill({local, h.br13.pitch}, width, h.r.rows(), h.br13.cpp, d[5]);
}

void Batch_run::_src_copy_blt()
{
	std::uint32_t d[9];
	_fetch_all(d);
	Blit_head const h(d, ROP_COPY, "XY_SRC_COPY_BLT");
	std::uint32_t const src_x = d[5] & 0xFFFF, src_y = d[5] >> 16;
	std::uint32_t const src_pitch = d[6] & 0xFFFF;
	std::uint64_t const src = address(d[7], d[8]);
	if (h.r.empty())
		return;
	std::uint64_t const width = h.r.columns() * h.br13.cpp;
	std::uint8_t *to =
	        _rect(h.dst, h.br13.pitch, h.r.x1, h.r.y1, h.br13.cpp, width, h.r.rows());
	std::uint8_t *from = _rect(src, src_pitch, src_x, src_y, h.br13.cpp, width, h.r.rows());
	_account(width * h.r.rows());
	Blit::copy({to, h.br13.pitch}, {from, src_pitch}, width, h.r.rows());
}

} // namespace Gpu
