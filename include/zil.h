/*
 * libzil: the core C API. Request entry, version and capabilities, devices,
 * sync objects, buffer sharing, vertical blank, legacy interfaces, format
 * names, and the utility containers (hash table, random generator, skip
 * list), and the version macros. Each concern is declared in a header of
 * its own, all included here.
 */
#ifndef ZIL_H
#define ZIL_H

#include "zil_ioctl.h"
#include "zil_version.h"

#include "zil_core.h"
#include "zil_devices.h"
#include "zil_formats.h"
#include "zil_legacy.h"
#include "zil_utils.h"

#endif /* ZIL_H */
