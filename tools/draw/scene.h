/*
 * The picture that zil-draw draws: a house with a red roof on a green
 * meadow under a blue sky, with a sun, two clouds and a tree. Plain shapes
 * are filled by the GPU (XY_COLOR_BLT); the round ones are sprites that the
 * CPU draws once into a sprite sheet and the GPU copies into the picture
 * (XY_SRC_COPY_BLT). All positions are fractions of the picture's size.
 */
#ifndef ZIL_DRAW_SCENE_H
#define ZIL_DRAW_SCENE_H

#include <cstdint>

#include "batch.h"

namespace Draw
{

/* Colours as 0xAARRGGBB, the pixel format of the render target. */
namespace Colour
{
constexpr std::uint32_t sky = 0xFF78C8F0;
constexpr std::uint32_t ground = 0xFF3C9A3C;
constexpr std::uint32_t wall = 0xFFE8D8B0;
constexpr std::uint32_t roof = 0xFFB03A2E;
constexpr std::uint32_t door = 0xFF6B4226;
constexpr std::uint32_t window = 0xFFFFE680;
constexpr std::uint32_t frame = 0xFF4A3A2A;
constexpr std::uint32_t sun = 0xFFFFD21F;
constexpr std::uint32_t cloud = 0xFFFFFFFF;
constexpr std::uint32_t crown = 0xFF2E7D32;
constexpr std::uint32_t trunk = 0xFF7A5230;
} // namespace Colour

class Scene
{
	unsigned _w, _h;

	/* sprite sizes; the sheet holds sun, cloud and crown side by side */
	unsigned _sun, _cloud_w, _cloud_h, _crown;

public:
	static constexpr unsigned min_size = 64;
	static constexpr unsigned max_size = 8192;

	Scene(unsigned width, unsigned height);

	unsigned width() const { return _w; }
	unsigned height() const { return _h; }

	unsigned sheet_width() const { return _sun + _cloud_w + _crown; }
	unsigned sheet_height() const;

	/* Draws the sprites into a sheet of sheet_width() x sheet_height()
	 * pixels with the given pitch in bytes. */
	void draw_sprites(void *sheet, unsigned pitch) const;

	/* Records the commands that draw the picture into target. */
	void record(Batch &batch, Surface const &target, Surface const &sheet) const;
};

} // namespace Draw

#endif
