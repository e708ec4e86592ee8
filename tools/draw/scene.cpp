#include "scene.h"

#include <algorithm>
#include <iterator>

namespace Draw
{

namespace
{

/* a fraction of a length in hundredths */
unsigned pc(unsigned length, unsigned hundredths)
{
	return unsigned(std::uint64_t(length) * hundredths / 100);
}

struct Ellipse {
	double cx, cy, rx, ry; /* in pixels of the sprite */

	bool contains(double x, double y) const
	{
		double dx = (x - cx) / rx, dy = (y - cy) / ry;
		return dx * dx + dy * dy <= 1.0;
	}
};

/* Draws a sprite of w x h pixels at (x0, 0) of the sheet: the pixels inside
 * any of the ellipses get colour, all others the sky's. */
template <unsigned N>
void sprite(void *sheet, unsigned pitch, unsigned x0, unsigned w, unsigned h,
            Ellipse const (&shape)[N], std::uint32_t colour)
{
	for (unsigned y = 0; y < h; y++) {
		auto *row = reinterpret_cast<std::uint32_t *>(static_cast<char *>(sheet) +
		                                              std::size_t(y) * pitch);
		for (unsigned x = 0; x < w; x++) {
			double px = x + 0.5, py = y + 0.5;
			bool inside =
			        std::any_of(std::begin(shape), std::end(shape),
			                    [&](Ellipse const &e) { return e.contains(px, py); });
			row[x0 + x] = inside ? colour : Colour::sky;
		}
	}
}

Rect centred(unsigned cx, unsigned cy, unsigned w, unsigned h)
{
	return {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
}

} // namespace

Scene::Scene(unsigned width, unsigned height)
    : _w(width), _h(height), _sun(std::min(width, height) / 5), _cloud_w(width / 5),
      _cloud_h(height / 10), _crown(std::min(width, height) / 4)
{
}

unsigned Scene::sheet_height() const
{
	return std::max({_sun, _cloud_h, _crown});
}

void Scene::draw_sprites(void *sheet, unsigned pitch) const
{
	double s = _sun / 2.0;
	Ellipse const sun[] = {{s, s, s, s}};
	sprite(sheet, pitch, 0, _sun, _sun, sun, Colour::sun);

	double w = _cloud_w, h = _cloud_h;
	Ellipse const cloud[] = {{w * 0.30, h * 0.60, w * 0.25, h * 0.38},
	                         {w * 0.52, h * 0.45, w * 0.28, h * 0.44},
	                         {w * 0.74, h * 0.62, w * 0.22, h * 0.36}};
	sprite(sheet, pitch, _sun, _cloud_w, _cloud_h, cloud, Colour::cloud);

	double c = _crown / 2.0;
	Ellipse const crown[] = {{c, c, c, c}};
	sprite(sheet, pitch, _sun + _cloud_w, _crown, _crown, crown, Colour::crown);
}

void Scene::record(Batch &b, Surface const &t, Surface const &sheet) const
{
	unsigned const horizon = _h * 2 / 3;

	/* sky and meadow */
	b.fill(t, {0, 0, _w, horizon}, Colour::sky);
	b.fill(t, {0, horizon, _w, _h}, Colour::ground);

	/* sun and clouds, copied from the sprite sheet */
	b.copy(t, centred(pc(_w, 75), pc(_h, 20), _sun, _sun), sheet, 0, 0);
	b.copy(t, centred(pc(_w, 15), pc(_h, 12), _cloud_w, _cloud_h), sheet, _sun, 0);
	b.copy(t, centred(pc(_w, 50), pc(_h, 8), _cloud_w, _cloud_h), sheet, _sun, 0);

	/* the house: walls, a stepped roof, a door and two windows with frames */
	b.fill(t, {pc(_w, 20), pc(_h, 40), pc(_w, 50), pc(_h, 75)}, Colour::wall);
	unsigned const apex = pc(_h, 20), eaves = pc(_h, 40);
	unsigned const centre = pc(_w, 35), half = pc(_w, 17);
	unsigned const steps = std::max(1u, std::min(16u, eaves - apex));
	for (unsigned i = 0; i < steps; i++) {
		unsigned y1 = apex + (eaves - apex) * i / steps;
		unsigned y2 = apex + (eaves - apex) * (i + 1) / steps;
		unsigned hw = std::max(1u, half * (i + 1) / steps);
		b.fill(t, {centre - hw, y1, centre + hw, y2}, Colour::roof);
	}
	b.fill(t, {pc(_w, 32), pc(_h, 55), pc(_w, 38), pc(_h, 75)}, Colour::door);
	unsigned const bar = std::max(1u, std::min(_w, _h) / 240);
	for (unsigned left : {23u, 41u}) {
		Rect r{pc(_w, left), pc(_h, 46), pc(_w, left + 6), pc(_h, 54)};
		b.fill(t, r, Colour::window);
		unsigned mx = (r.x1 + r.x2) / 2, my = (r.y1 + r.y2) / 2;
		b.fill(t, {mx - bar, r.y1, mx + bar, r.y2}, Colour::frame);
		b.fill(t, {r.x1, my - bar, r.x2, my + bar}, Colour::frame);
	}

	/* a tree: the crown from the sheet, the trunk growing into it */
	b.copy(t, centred(pc(_w, 80), pc(_h, 45), _crown, _crown), sheet, _sun + _cloud_w, 0);
	b.fill(t, {pc(_w, 78), pc(_h, 45) + _crown / 4, pc(_w, 82), pc(_h, 72)}, Colour::trunk);
}

} // namespace Draw
