/* Legacy interrupt control and the interrupt of a bus address. */
#include "request.h"
#include "zil_core.h"
#include "zil_legacy.h"

/* Installs and removes the interrupt handler through one control request that differs only in its
   func code, and looks up the interrupt of a bus address. */
int zilCtlInstHandler(int fd, int32_t irq)
{
	struct zil_control control = {.func = ZIL_CONTROL_INST_HANDLER, .irq = irq};

	return zil_request(fd, ZIL_IOCTL_CONTROL, &control);
}

int zilCtlUninstHandler(int fd)
{
	struct zil_control control = {.func = ZIL_CONTROL_UNINST_HANDLER, .irq = 0};

	return zil_request(fd, ZIL_IOCTL_CONTROL, &control);
}

/* The interrupt number and the error share the return value: a failed request gives its negated
   errno, a successful one the irq that the device wrote into the record. */
int zilGetInterruptFromBusID(int fd, int32_t busnum, int32_t devnum, int32_t funcnum)
{
	struct zil_irq_busid busid = {
	        .irq = 0,
	        .busnum = busnum,
	        .devnum = devnum,
	        .funcnum = funcnum,
	};
	int ret = zil_request(fd, ZIL_IOCTL_IRQ_BUSID, &busid);

	return ret ? ret : busid.irq;
}
