/*
 * Issuing requests from the C API: zil_request issues one request through
 * zilIoctl and gives the status form of its result, 0 on success or the
 * negated errno on failure.
 */
#ifndef ZIL_CORE_REQUEST_H
#define ZIL_CORE_REQUEST_H

#include "zil_export.h"

ZIL_BEGIN_DECLS

int zil_request(int fd, unsigned long request, void *arg);

ZIL_END_DECLS

#endif
