/*
 * Fill and copy of rectangles, row by row straight in VRAM memory.
 */
#include "host/engine/engine_blit.h"

#include <cstring>

namespace Gpu::Blit
{

namespace
{

/* count aligned 64-bit words of one value. On x86-64 a string store: for
 * large counts the processor writes whole lines without reading them first,
 * as memset does. */
void store_words(std::uint64_t *words, std::uint64_t count, std::uint64_t value)
{
#if defined(__x86_64__)
	asm volatile("rep stosq" : "+D"(words), "+c"(count) : "a"(value) : "memory");
#else
	for (std::uint64_t w = 0; w < count; w++)
		words[w] = value;
#endif
}

/* n bytes of the colour repeated, its lowest byte at row[0]; eight bytes
 * at a time once the row is aligned. */
void fill_pattern(std::uint8_t *row, std::uint64_t n, std::uint32_t colour)
{
	std::uint64_t const pattern = std::uint64_t(colour) << 32 | colour;
	std::uint64_t i = 0;
	/* head up to 8-byte alignment, keeping the pattern's phase */
	while (i < n && (reinterpret_cast<std::uintptr_t>(row + i) & 7) != 0) {
		row[i] = std::uint8_t(colour >> (8 * (i & 3)));
		i++;
	}
	std::uint64_t const shifted =
	        (i & 3) ? (pattern >> (8 * (i & 3))) | (pattern << (64 - 8 * (i & 3))) : pattern;
	std::uint64_t const count = (n - i) / 8;
	store_words(reinterpret_cast<std::uint64_t *>(row + i), count, shifted);
	i += count * 8;
	for (; i < n; i++)
		row[i] = std::uint8_t(colour >> (8 * (i & 3)));
}

bool uniform(std::uint32_t colour)
{
	return colour == (colour & 0xFF) * 0x01010101u;
}

} // namespace

void fill(Surface dst, std::uint64_t width, std::uint64_t rows, unsigned cpp, std::uint32_t colour)
{
	if (cpp == 1)
		colour = (colour & 0xFF) * 0x01010101u;

	/* rows that touch each other form one run */
	if (dst.pitch == width) {
		width *= rows;
		rows = 1;
	}
	for (std::uint64_t y = 0; y < rows; y++) {
		std::uint8_t *row = dst.first + y * dst.pitch;
		if (uniform(colour))
			std::memset(row, int(colour & 0xFF), width);
		else
			fill_pattern(row, width, colour);
	}
}

void copy(Surface dst, Surface src, std::uint64_t width, std::uint64_t rows)
{
	if (dst.pitch == width && src.pitch == width) {
		std::memmove(dst.first, src.first, width * rows);
		return;
	}
	/* bottom up when the destination lies behind the source */
	if (reinterpret_cast<std::uintptr_t>(dst.first) >
	    reinterpret_cast<std::uintptr_t>(src.first)) {
		for (std::uint64_t y = rows; y-- > 0;)
			std::memmove(dst.first + y * dst.pitch, src.first + y * src.pitch, width);
	} else {
		for (std::uint64_t y = 0; y < rows; y++)
			std::memmove(dst.first + y * dst.pitch, src.first + y * src.pitch, width);
	}
}

} // namespace Gpu::Blit
