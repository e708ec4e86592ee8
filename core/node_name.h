/*
 * Device nodes under "/dev/kiv": minor bases and name formats of the node
 * types, device numbers of minors, and what device naming says about a
 * device number.
 */
#ifndef ZIL_CORE_NODE_NAME_H
#define ZIL_CORE_NODE_NAME_H

#include <stdint.h>

#include "zil_export.h"

ZIL_BEGIN_DECLS

/* Minors per node type. */
#define ZIL_NODE_MINORS 64

/* Bytes of a node name formatted from a minor. */
#define ZIL_NODE_NAME_MAX 64

/* First minor of a node type: primary 0, render 128, else -1. */
int zil_node_base(int type);

/* Name format of a node type ("%s/card%d" or "%s/renderD%d" with the
 * directory and the minor), null for a type without names. */
const char *zil_node_format(int type);

/* Device number of a minor: major 226 in bits 8 to 15, the minor below. */
uint64_t zil_node_devnum(int minor);

/* Whether devname_r names the character device (major, minor) "zil/..." or
 * "kiv/...". */
int zil_node_is_device(unsigned int major, unsigned int minor);

/* Node type of the character device (major, minor), or -1 when unknown. */
int zil_node_minor_type(unsigned int major, unsigned int minor);

ZIL_END_DECLS

#endif
