/* Connectors: the connector loop with its one-mode buffer, and attaching and
 * detaching modes. */
#include <cerrno>
#include <tuple>

#include "sizing_loop.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

using Conn = zil_mode_get_connector;

// Fetches connectors through the shared sizing loop and sends attach and detach requests for their
// modes. This table pairs the count and pointer members of the device record with those of
// zilModeConnector; sized_get and release both receive it, so fetching and freeing work from the
// same list of arrays. Both property arrays use count_props, which keeps ids and values parallel.
constexpr std::tuple connector_arrays{
        Array{&Conn::count_props, &Conn::props_ptr, &zilModeConnector::count_props,
              &zilModeConnector::props},
        Array{&Conn::count_props, &Conn::prop_values_ptr, &zilModeConnector::count_props,
              &zilModeConnector::prop_values},
        Array{&Conn::count_modes, &Conn::modes_ptr, &zilModeConnector::count_modes,
              &zilModeConnector::modes},
        Array{&Conn::count_encoders, &Conn::encoders_ptr, &zilModeConnector::count_encoders,
              &zilModeConnector::encoders},
};

zilModeConnector *get_connector(int fd, uint32_t connector_id, bool offer_one_mode) noexcept
{
	/* The one mode that the device may fill where no array is offered. */
	zil_mode_modeinfo one_mode{};
	Conn initial{};
	initial.connector_id = connector_id;
	// Without the offer the first request carries a count of 0 and no mode address; this is the
	// only difference between the two public getters.
	if (offer_one_mode) {
		initial.count_modes = 1;
		initial.modes_ptr = address(&one_mode);
	}
	return sized_get<zilModeConnector>(
	        fd, ZIL_IOCTL_MODE_GETCONNECTOR, initial, connector_arrays, Requery::from_reply,
	        [](zilModeConnector &conn, Conn const &reply) {
		        // Only the plain fields are set here; the counts and arrays are described by
		        // connector_arrays.
		        conn.connector_id = reply.connector_id;
		        conn.encoder_id = reply.encoder_id;
		        conn.connector_type = reply.connector_type;
		        conn.connector_type_id = reply.connector_type_id;
		        conn.connection = reply.connection;
		        conn.mm_width = reply.mm_width;
		        conn.mm_height = reply.mm_height;
		        // Shifted by one from the device's numbering, so 0 is returned as 1.
		        conn.subpixel = reply.subpixel + 1;
	        },
	        Spare<Conn>{&Conn::modes_ptr, &one_mode});
}

int mode_cmd(int fd, unsigned long code, uint32_t connector_id, zilModeModeInfo const *mode)
{
	// A missing mode is refused before anything is sent to the device.
	if (!mode)
		return -EINVAL;
	zil_mode_mode_cmd rec{};
	rec.connector_id = connector_id;
	rec.mode = *mode;
	return status_request(fd, code, rec);
}

} // namespace

extern "C" zilModeConnector *zilModeGetConnector(int fd, uint32_t connector_id)
{
	return get_connector(fd, connector_id, false);
}

extern "C" zilModeConnector *zilModeGetConnectorCurrent(int fd, uint32_t connector_id)
{
	return get_connector(fd, connector_id, true);
}

extern "C" void zilModeFreeConnector(zilModeConnector *conn)
{
	// An array added to the table is thereby also covered here, without a second list to maintain.
	release(conn, connector_arrays);
}

extern "C" int zilModeAttachMode(int fd, uint32_t connector_id, const zilModeModeInfo *mode)
{
	return mode_cmd(fd, ZIL_IOCTL_MODE_ATTACHMODE, connector_id, mode);
}

extern "C" int zilModeDetachMode(int fd, uint32_t connector_id, const zilModeModeInfo *mode)
{
	return mode_cmd(fd, ZIL_IOCTL_MODE_DETACHMODE, connector_id, mode);
}

extern "C" void zilModeFreeModeInfo(zilModeModeInfo *mode)
{
	zilFree(mode);
}
