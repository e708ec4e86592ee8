/* The library's device naming. */
#include "devname.h"

#include <stddef.h>

#include "zil_devices.h"

/* No device number has a name on this platform. */
char *devname_r(uint64_t dev, uint16_t type, char *buf, int len)
{
	(void)dev;
	(void)type;
	(void)buf;
	(void)len;
	return NULL;
}

static zil_devname_fn naming = devname_r;

char *zil_devname(uint64_t dev, uint16_t type, char *buf, int len)
{
	return naming(dev, type, buf, len);
}

void zil_devname_substitute(zil_devname_fn fn)
{
	naming = fn ? fn : devname_r;
}
