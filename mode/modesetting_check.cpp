/* Whether the device of a bus id supports mode setting, from the system
 * variables "hw.kiv.<i>.busid" and "hw.kiv.<i>.modesetting" of the devices
 * 0 to 9. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "orvane/libc.h"
#include "zil_mode.h"

namespace
{

constexpr int device_indices = 10;

} // namespace

extern "C" int zilCheckModesettingSupported(const char *busid)
{
	char name[128];
	char value[1024];

	if (!busid)
		return -EINVAL;
	for (int i = 0; i < device_indices; i++) {
		std::size_t len = sizeof value;

		std::snprintf(name, sizeof name, "hw.kiv.%d.busid", i);
		if (orvane_libc_sysctlbyname(name, value, &len, nullptr, 0) != 0) {
			if (errno == ENOENT)
				continue;
			return -EINVAL;
		}
		value[len < sizeof value ? len : sizeof value - 1] = '\0';
		if (std::strcmp(value, busid) != 0)
			continue;

		int modesetting = 0;
		len = sizeof modesetting;
		std::snprintf(name, sizeof name, "hw.kiv.%d.modesetting", i);
		if (orvane_libc_sysctlbyname(name, &modesetting, &len, nullptr, 0) != 0 ||
		    len != sizeof modesetting)
			return -EINVAL;
		return modesetting ? 0 : -ENOSYS;
	}
	return -ENOSYS;
}
