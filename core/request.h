/*
 * Issuing requests from the C API and the status form of their results.
 *
 * zil_request issues one request through zilIoctl and gives 0 on success or
 * the negated errno on failure.
 * zil_status turns a finished request's result into the status that passes
 * a successful result through: the result when it is not negative, else the
 * negated errno, as the mode-setting status functions answer.
 */
#ifndef ZIL_CORE_REQUEST_H
#define ZIL_CORE_REQUEST_H

#include "zil_export.h"

ZIL_BEGIN_DECLS

int zil_request(int fd, unsigned long request, void *arg);
int zil_status(int result);

ZIL_END_DECLS

#endif
