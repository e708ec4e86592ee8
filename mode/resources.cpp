/* The resource lists of a device: frame buffers, CRTCs, connectors and
 * encoders, and the planes. */
#include <tuple>

#include "sizing_loop.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

using Res = zil_mode_get_resources;
using Planes = zil_mode_get_plane_resources;

// Describes each resource list once, as a tuple that pairs the request's count and address with
// the result's count and array, and lets the shared templates do the rest. sized_get uses a tuple
// to size, fetch and copy the arrays, and release uses the same tuple to free them. An array added
// to a tuple is therefore covered by both the getter and the free function.
constexpr std::tuple resource_arrays{
        Array{&Res::count_fbs, &Res::fb_id_ptr, &zilModeResources::count_fbs,
              &zilModeResources::fbs},
        Array{&Res::count_crtcs, &Res::crtc_id_ptr, &zilModeResources::count_crtcs,
              &zilModeResources::crtcs},
        Array{&Res::count_connectors, &Res::connector_id_ptr, &zilModeResources::count_connectors,
              &zilModeResources::connectors},
        Array{&Res::count_encoders, &Res::encoder_id_ptr, &zilModeResources::count_encoders,
              &zilModeResources::encoders},
};

constexpr std::tuple plane_resource_arrays{
        Array{&Planes::count_planes, &Planes::plane_id_ptr, &zilModePlaneResources::count_planes,
              &zilModePlaneResources::planes},
};

} // namespace

// When a reply outgrows its arrays, say 3 connectors where 2 were prepared, Requery::full drops
// them all and starts over with a count-only request from the zeroed Res.
extern "C" zilModeResources *zilModeGetResources(int fd)
{
	return sized_get<zilModeResources>(fd, ZIL_IOCTL_MODE_GETRESOURCES, Res{}, resource_arrays,
	                                   Requery::full,
	                                   [](zilModeResources &res, Res const &reply) {
		                                   // Only the scalar fields are set here; copy_arrays
		                                   // fills the counts and arrays afterwards.
		                                   res.min_width = reply.min_width;
		                                   res.max_width = reply.max_width;
		                                   res.min_height = reply.min_height;
		                                   res.max_height = reply.max_height;
	                                   });
}

extern "C" void zilModeFreeResources(zilModeResources *res)
{
	release(res, resource_arrays);
}

// One request with a zeroed record replies with counts only; a failure and a missing kind of
// object both give 0.
extern "C" int zilIsKMS(int fd)
{
	Res rec{};

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETRESOURCES, &rec) != 0)
		return 0;
	return rec.count_crtcs != 0 && rec.count_connectors != 0 && rec.count_encoders != 0;
}

extern "C" zilModePlaneResources *zilModeGetPlaneResources(int fd)
{
	// The fill function is empty because the result's count and array both come from the
	// description.
	return sized_get<zilModePlaneResources>(fd, ZIL_IOCTL_MODE_GETPLANERESOURCES, Planes{},
	                                        plane_resource_arrays, Requery::full,
	                                        [](zilModePlaneResources &, Planes const &) {});
}

extern "C" void zilModeFreePlaneResources(zilModePlaneResources *res)
{
	release(res, plane_resource_arrays);
}
