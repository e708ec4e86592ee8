/* Planes: their description and setting one on a CRTC. */
#include <tuple>

#include "sizing_loop.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

using Plane = zil_mode_get_plane;

// Pairs the request's format count and address with those of the result. zilModeGetPlane and
// zilModeFreePlane both use this table, so the arrays they handle stay matched.
constexpr std::tuple plane_arrays{
        Array{&Plane::count_format_types, &Plane::format_type_ptr, &zilModePlane::count_formats,
              &zilModePlane::formats},
};

} // namespace

extern "C" zilModePlane *zilModeGetPlane(int fd, uint32_t plane_id)
{
	// Everything but the id starts at zero, so the initial record declares no formats and no
	// address.
	Plane initial{};
	initial.plane_id = plane_id;
	return sized_get<zilModePlane>(fd, ZIL_IOCTL_MODE_GETPLANE, initial, plane_arrays,
	                               Requery::full, [](zilModePlane &plane, Plane const &reply) {
		                               // These plain fields are not in the table, so the callback
		                               // has to carry them. A further scalar from the reply needs
		                               // its own line here, while an array belongs in
		                               // plane_arrays.
		                               plane.plane_id = reply.plane_id;
		                               plane.crtc_id = reply.crtc_id;
		                               plane.fb_id = reply.fb_id;
		                               plane.possible_crtcs = reply.possible_crtcs;
		                               plane.gamma_size = reply.gamma_size;
	                               });
}

extern "C" void zilModeFreePlane(zilModePlane *plane)
{
	release(plane, plane_arrays);
}

extern "C" int zilModeSetPlane(int fd, uint32_t plane_id, uint32_t crtc_id, uint32_t fb_id,
                               uint32_t flags, int32_t crtc_x, int32_t crtc_y, uint32_t crtc_w,
                               uint32_t crtc_h, uint32_t src_x, uint32_t src_y, uint32_t src_w,
                               uint32_t src_h)
{
	// Zeroed first, then filled by name; src_h before src_w is only the order of assignment.
	zil_mode_set_plane rec{};
	rec.plane_id = plane_id;
	rec.crtc_id = crtc_id;
	rec.fb_id = fb_id;
	rec.flags = flags;
	rec.crtc_x = crtc_x;
	rec.crtc_y = crtc_y;
	rec.crtc_w = crtc_w;
	rec.crtc_h = crtc_h;
	rec.src_x = src_x;
	rec.src_y = src_y;
	rec.src_h = src_h;
	rec.src_w = src_w;
	return status_request(fd, ZIL_IOCTL_MODE_SETPLANE, rec);
}
