/*
 * The errno of the exception in flight at the backend's boundaries (the
 * request entry Zil::Call::ioctl, zil_munmap, zil_lseek and the C start):
 * ENOMEM when memory or a quota ran out (the GPU session's quota, the
 * component's budget, an allocator, the heap), else 'otherwise', the
 * boundary's number for an exception that no handler beneath it answered.
 */
#ifndef ZIL_BACKEND_BOUNDARY_ERRNO_H
#define ZIL_BACKEND_BOUNDARY_ERRNO_H

#include "orvane/allocator.h"
#include "orvane/errno_in_flight.h"
#include "orvane/exception.h"
#include "orvane/gpu_session.h"

namespace Zil
{

/* Only inside a catch handler. */
inline int boundary_errno(int otherwise) noexcept
{
	return Orvane::errno_in_flight<Gpu::Session::Out_of_ram, Gpu::Session::Out_of_caps,
	                               Orvane::Out_of_ram, Orvane::Out_of_caps,
	                               Orvane::Allocator::Out_of_memory>(otherwise);
}

} // namespace Zil

#endif
