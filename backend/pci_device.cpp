/*
 * orvane_zilGetPciDevice: the PCI device information of the backend's GPU,
 * for the descriptor that the GPU stack opens it with. Reads the
 * information block without the backend lock; its chip id and revision
 * never change.
 */
#include <cerrno>

#include "call.h"
#include "orvane/log.h"
#include "zil_backend.h"
#include "zil_devices.h"

namespace
{

/* The descriptor number of the GPU stack. */
constexpr int GPU_STACK_FD = 10043;

} // namespace

extern "C" int orvane_zilGetPciDevice(int fd, uint32_t, struct _zilDevice *device)
{
	Zil::Call *call = Zil::call();
	if (!call) {
		errno = EIO;
		return -1;
	}

	if (fd != GPU_STACK_FD) {
		Orvane::error("orvane_zilGetPciDevice", " fd is not Orvane Iris (", GPU_STACK_FD,
		              ")");
		return -ENODEV;
	}

	if (!device || !device->deviceinfo.pci)
		return -EINVAL;

	Gpu::Info const &info = call->info();
	device->deviceinfo.pci->device_id = info.chip_id;
	device->deviceinfo.pci->revision_id = info.revision;
	return 0;
}
