/*
 * Opening device nodes by minor, creating the directory and the node with
 * the permissions of the installed server info when they are missing.
 */
#ifndef ZIL_CORE_NODE_OPEN_H
#define ZIL_CORE_NODE_OPEN_H

#include <stdint.h>

#include "zil_export.h"

ZIL_BEGIN_DECLS

/* Opens (creating as root where needed) the node of a minor of the given
 * type with device number dev: a descriptor, or a negative code. */
int zil_open_device(uint64_t dev, int minor, int type);

/* With create, zil_open_device of the minor's device number; without, opens
 * the existing node: a descriptor or the negated errno. */
int zil_open_minor(int minor, int create, int type);

ZIL_END_DECLS

#endif
