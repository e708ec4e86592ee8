/*
 * Reading a PNG file back as 8-bit RGBA, for the tests of the programs
 * that write pictures.
 */
#ifndef ZIL_TESTS_INTEGRATION_PNG_READ_H
#define ZIL_TESTS_INTEGRATION_PNG_READ_H

#include <cstdint>
#include <png.h>
#include <string>
#include <vector>

namespace Png_read
{

struct Picture {
	unsigned width = 0, height = 0;
	std::vector<std::uint8_t> rgba;

	/* 0xAARRGGBB, the way zil-draw names its colours */
	std::uint32_t at(unsigned x, unsigned y) const
	{
		std::uint8_t const *p = &rgba[(std::size_t(y) * width + x) * 4];
		return std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 |
		       std::uint32_t(p[1]) << 8 | p[2];
	}
};

inline bool read(std::string const &path, Picture &picture)
{
	png_image image{};
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		return false;
	image.format = PNG_FORMAT_RGBA;
	picture.width = image.width;
	picture.height = image.height;
	picture.rgba.resize(PNG_IMAGE_SIZE(image));
	if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
		png_image_free(&image);
		return false;
	}
	return true;
}

} // namespace Png_read

#endif
