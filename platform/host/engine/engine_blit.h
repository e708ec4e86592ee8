/*
 * The raster work of the simulated GPU's 2D engine on host memory that the
 * caller resolved and checked: rows of 'width' bytes, 'rows' of them, each
 * 'pitch' bytes after the one before. Nothing here checks bounds.
 */
#ifndef ORVANE_HOST_ENGINE_BLIT_H
#define ORVANE_HOST_ENGINE_BLIT_H

#include <cstdint>

namespace Gpu::Blit
{

struct Surface {
	std::uint8_t *first; /* first byte of the rectangle */
	std::uint64_t pitch;
};

/* Fills every pixel of the rectangle with the colour: its low byte at 8 bits
 * per pixel (cpp 1), all of it at 32 (cpp 4). */
void fill(Surface dst, std::uint64_t width, std::uint64_t rows, unsigned cpp, std::uint32_t colour);

/* Copies the rectangle; overlapping source and destination give the result
 * of a copy through a temporary where both use the same pitch. */
void copy(Surface dst, Surface src, std::uint64_t width, std::uint64_t rows);

} // namespace Gpu::Blit

#endif
