/* The property values of any display object. */
#include <tuple>

#include "sizing_loop.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

using Props = zil_mode_obj_get_properties;

// Each entry ties a count and an address in the request record to a count and a pointer in the
// result. Both entries name the same count_props, and the getter and the free function share this
// table, so an array added here reaches both.
constexpr std::tuple object_property_arrays{
        Array{&Props::count_props, &Props::props_ptr, &zilModeObjectProperties::count_props,
              &zilModeObjectProperties::props},
        Array{&Props::count_props, &Props::prop_values_ptr, &zilModeObjectProperties::count_props,
              &zilModeObjectProperties::prop_values},
};

} // namespace

extern "C" zilModeObjectProperties *zilModeObjectGetProperties(int fd, uint32_t object_id,
                                                               uint32_t object_type)
{
	Props initial{};
	initial.obj_id = object_id;
	initial.obj_type = object_type;
	// The callback is empty because the result takes nothing from the reply beyond what the table
	// names.
	return sized_get<zilModeObjectProperties>(fd, ZIL_IOCTL_MODE_OBJ_GETPROPERTIES, initial,
	                                          object_property_arrays, Requery::full,
	                                          [](zilModeObjectProperties &, Props const &) {});
}

extern "C" void zilModeFreeObjectProperties(zilModeObjectProperties *props)
{
	release(props, object_property_arrays);
}

extern "C" int zilModeObjectSetProperty(int fd, uint32_t object_id, uint32_t object_type,
                                        uint32_t property_id, uint64_t value)
{
	// The braces zero whatever fields are not assigned below.
	zil_mode_obj_set_property rec{};
	rec.value = value;
	rec.prop_id = property_id;
	rec.obj_id = object_id;
	rec.obj_type = object_type;
	return status_request(fd, ZIL_IOCTL_MODE_OBJ_SETPROPERTY, rec);
}
