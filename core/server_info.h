/*
 * The server info record installed by the caller with zilSetServerInfo
 * (null until then). Read by the device opening code for its module loading
 * and node permission callbacks.
 */
#ifndef ZIL_CORE_SERVER_INFO_H
#define ZIL_CORE_SERVER_INFO_H

#include "zil_core.h"

ZIL_BEGIN_DECLS

zilServerInfoPtr zil_server_info(void);

ZIL_END_DECLS

#endif
