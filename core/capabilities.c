/* Device capabilities and client capabilities. */
#include "zil_core.h"

/* Wraps the two capability requests and returns the result of zilIoctl unchanged; a failed query
   leaves *value as it was, so check the result first. */
int zilGetCap(int fd, uint64_t capability, uint64_t *value)
{
	struct zil_get_cap cap = {.capability = capability, .value = 0};
	int ret = zilIoctl(fd, ZIL_IOCTL_GET_CAP, &cap);

	if (ret)
		return ret;
	*value = cap.value;
	return 0;
}

int zilSetClientCap(int fd, uint64_t capability, uint64_t value)
{
	struct zil_set_client_cap cap = {.capability = capability, .value = value};

	return zilIoctl(fd, ZIL_IOCTL_SET_CLIENT_CAP, &cap);
}
