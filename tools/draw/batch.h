/*
 * A batch buffer under construction: the commands of the GPU's MI and 2D
 * sets that zil-draw uses, written as dwords into the batch buffer's CPU
 * mapping. Addresses are GPU virtual addresses of the context.
 */
#ifndef ZIL_DRAW_BATCH_H
#define ZIL_DRAW_BATCH_H

#include <cstddef>
#include <cstdint>

namespace Draw
{

struct Rect {
	unsigned x1, y1, x2, y2; /* [x1, x2) x [y1, y2) */
};

/* A 32-bit-per-pixel surface as the GPU sees it. */
struct Surface {
	std::uint64_t address;
	unsigned pitch; /* bytes per row, at most 0xFFFF */
};

class Batch
{
	std::uint32_t *_dwords;
	std::size_t _capacity;
	std::size_t _count = 0;
	unsigned _fills = 0, _copies = 0, _stores = 0;

	void _emit(std::uint32_t dw);
	void _address(std::uint64_t address);

public:
	struct Overflow {
	};

	/* capacity in dwords */
	Batch(void *memory, std::size_t capacity)
	    : _dwords(static_cast<std::uint32_t *>(memory)), _capacity(capacity)
	{
	}

	/* XY_COLOR_BLT: fills r with colour (0xAARRGGBB) */
	void fill(Surface const &dst, Rect const &r, std::uint32_t colour);

	/* XY_SRC_COPY_BLT: copies the rectangle of r's size at (sx, sy) of src
	 * to r of dst */
	void copy(Surface const &dst, Rect const &r, Surface const &src, unsigned sx, unsigned sy);

	/* MI_STORE_DATA_IMM of one dword */
	void store(std::uint64_t address, std::uint32_t value);

	/* MI_BATCH_BUFFER_END */
	void end();

	std::size_t dwords() const { return _count; }
	unsigned fills() const { return _fills; }
	unsigned copies() const { return _copies; }
	unsigned stores() const { return _stores; }
};

} // namespace Draw

#endif
