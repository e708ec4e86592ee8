/* Legacy DMA requests. */
#include <errno.h>

#include "zil_backend.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Attempts of a DMA request that the device keeps answering with EAGAIN. */
#define DMA_ATTEMPTS 17

/* Copies the caller's request into a device record and issues it straight through orvane_ioctl,
   which keeps the number of repeats bounded here. Only EAGAIN is repeated, for at most 17 calls in
   all, because attempt is raised before it is compared. Any other errno ends the loop at once and
   is returned negated. granted_count is written back only on success. */
int zilDMA(int fd, zilDMAReqPtr request)
{
	struct zil_dma dma = {
	        .context = request->context,
	        .send_count = request->send_count,
	        .send_indices = request->send_list,
	        .send_sizes = request->send_sizes,
	        .flags = request->flags,
	        .request_count = request->request_count,
	        .request_size = request->request_size,
	        .request_indices = request->request_list,
	        .request_sizes = request->request_sizes,
	        .granted_count = 0,
	};
	int ret;
	int attempt = 0;

	do {
		ret = orvane_ioctl(fd, ZIL_IOCTL_DMA, &dma);
	} while (ret && errno == EAGAIN && ++attempt < DMA_ATTEMPTS);

	if (ret)
		return -errno;
	request->granted_count = dma.granted_count;
	return 0;
}
