/*
 * Writing a 32-bit-per-pixel picture (0xAARRGGBB pixels, as the render
 * target holds them) to a PNG file with 8-bit RGBA channels.
 */
#ifndef ZIL_DRAW_PNG_FILE_H
#define ZIL_DRAW_PNG_FILE_H

#include <string>

namespace Draw
{

/* Whether the file at path can be written, found out without leaving a
 * trace: an empty text if so, else what is wrong. */
std::string check_writable(std::string const &path);

/* Returns an empty text on success, else what went wrong. */
std::string write_png(std::string const &path, void const *pixels, unsigned width, unsigned height,
                      unsigned pitch);

} // namespace Draw

#endif
