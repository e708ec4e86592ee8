/* Legacy client queries. */
#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Looks up one client by index with a single request; the five outputs are written on success only
   and must not be null. */
int zilGetClient(int fd, int32_t idx, int32_t *auth, int32_t *pid, int32_t *uid, uint64_t *magic,
                 uint64_t *iocs)
{
	struct zil_client client = {.idx = idx};
	int ret = zil_request(fd, ZIL_IOCTL_GET_CLIENT, &client);

	if (ret)
		return ret;
	*auth = client.auth;
	*pid = (int32_t)client.pid;
	*uid = (int32_t)client.uid;
	*magic = client.magic;
	*iocs = client.iocs;
	return 0;
}
