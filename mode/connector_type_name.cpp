/* Names of the connector types. */
#include <iterator>

#include "zil_mode.h"

namespace
{

// Turns a connector type number into a static string by position in this table, so inserting a
// name would shift those after it.
char const *const connector_type_names[] = {
        "Unknown", "VGA",       "DVI-I", "DVI-D", "DVI-A",     "Composite", "SVIDEO",
        "LVDS",    "Component", "DIN",   "DP",    "HDMI-A",    "HDMI-B",    "TV",
        "eDP",     "Virtual",   "DSI",   "DPI",   "Writeback", "SPI",       "USB",
};

} // namespace

extern "C" const char *zilModeGetConnectorTypeName(uint32_t type)
{
	// Type 21 is the first without a name.
	if (type >= std::size(connector_type_names))
		return nullptr;
	return connector_type_names[type];
}
