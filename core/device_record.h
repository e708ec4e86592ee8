/*
 * Device record blocks: the record, its node name pointers and slots, and
 * its bus and device information, allocated as one zero-filled block.
 */
#ifndef ZIL_CORE_DEVICE_RECORD_H
#define ZIL_CORE_DEVICE_RECORD_H

#include <stddef.h>

#include "zil_devices.h"
#include "zil_export.h"

ZIL_BEGIN_DECLS

/* Bytes of one node name slot (at most 23 characters and a terminator). */
#define ZIL_DEVICE_NODE_SLOT 24

/* Offset of the bus information in a block. */
#define ZIL_DEVICE_BUSINFO_OFFSET                                                                  \
	(sizeof(zilDevice) + ZIL_NODE_MAX * (sizeof(char *) + ZIL_DEVICE_NODE_SLOT))

/*
 * A new record for node type type whose slot holds node (cut to the slot),
 * with room for bus_size bytes of bus information at
 * ZIL_DEVICE_BUSINFO_OFFSET followed by device_size bytes of device
 * information. *extra points at the bus information. Null when out of
 * memory or for a type without a slot.
 */
zilDevicePtr zil_device_alloc(int type, const char *node, size_t bus_size, size_t device_size,
                              char **extra);

ZIL_END_DECLS

#endif
