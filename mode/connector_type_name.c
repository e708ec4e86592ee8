/* Names of the connector types. */
#include "zil_mode.h"

/* Maps a connector type number to a fixed name by using it as the index, so the order matters: 10
   gives "DP". */
static const char *const connector_type_names[] = {
        "Unknown", "VGA",       "DVI-I", "DVI-D", "DVI-A",     "Composite", "SVIDEO",
        "LVDS",    "Component", "DIN",   "DP",    "HDMI-A",    "HDMI-B",    "TV",
        "eDP",     "Virtual",   "DSI",   "DPI",   "Writeback", "SPI",       "USB",
};

const char *zilModeGetConnectorTypeName(uint32_t type)
{
	/* The 21 names cover 0 to 20. */
	if (type >= sizeof connector_type_names / sizeof connector_type_names[0])
		return NULL;
	return connector_type_names[type];
}
