/* Whether the device of a bus id supports mode setting, from the system
 * variables "hw.kiv.<i>.busid" and "hw.kiv.<i>.modesetting" of the devices
 * 0 to 9. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/libc.h"
#include "zil_mode.h"

#define DEVICE_INDICES 10

int zilCheckModesettingSupported(const char *busid)
{
	char name[128];
	char value[1024];

	if (!busid)
		return -EINVAL;
	for (int i = 0; i < DEVICE_INDICES; i++) {
		size_t len = sizeof value;

		snprintf(name, sizeof name, "hw.kiv.%d.busid", i);
		if (orvane_libc_sysctlbyname(name, value, &len, NULL, 0) != 0) {
			if (errno == ENOENT)
				continue;
			return -EINVAL;
		}
		value[len < sizeof value ? len : sizeof value - 1] = '\0';
		if (strcmp(value, busid) != 0)
			continue;

		int modesetting = 0;
		len = sizeof modesetting;
		snprintf(name, sizeof name, "hw.kiv.%d.modesetting", i);
		if (orvane_libc_sysctlbyname(name, &modesetting, &len, NULL, 0) != 0 ||
		    len != sizeof modesetting)
			return -EINVAL;
		return modesetting ? 0 : -ENOSYS;
	}
	return -ENOSYS;
}
