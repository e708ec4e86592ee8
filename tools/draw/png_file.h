/*
 * Writing a 32-bit-per-pixel picture (0xAARRGGBB pixels, as the render
 * target holds them) to a PNG file with 8-bit RGBA channels.
 */
#ifndef ZIL_DRAW_PNG_FILE_H
#define ZIL_DRAW_PNG_FILE_H

#include <string>

namespace Draw
{

/* Returns an empty text on success, else what went wrong. */
std::string write_png(std::string const &path, void const *pixels, unsigned width, unsigned height,
                      unsigned pitch);

} // namespace Draw

#endif
