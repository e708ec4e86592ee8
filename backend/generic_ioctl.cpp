/*
 * Generic requests: version, buffer close, capabilities, buffer sharing
 * through one descriptor number, and sync objects without fences. Every
 * other generic request is refused.
 */
#include "request_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Zil
{

namespace
{

/* Request numbers of the generic requests served here. */
enum : unsigned {
	// The low byte of a request code is its command number; the mask strips the direction, size
	// and type bits. A code of 0xC0106409, for example, leaves 0x09, which is the form that
	// _generic_ioctl gets as number.
	VERSION = ZIL_IOCTL_VERSION & 0xffu,
	GEM_CLOSE = ZIL_IOCTL_GEM_CLOSE & 0xffu,
	GEM_FLINK = ZIL_IOCTL_GEM_FLINK & 0xffu,
	GEM_OPEN = ZIL_IOCTL_GEM_OPEN & 0xffu,
	GET_CAP = ZIL_IOCTL_GET_CAP & 0xffu,
	PRIME_HANDLE_TO_FD = ZIL_IOCTL_PRIME_HANDLE_TO_FD & 0xffu,
	PRIME_FD_TO_HANDLE = ZIL_IOCTL_PRIME_FD_TO_HANDLE & 0xffu,
	SYNCOBJ_CREATE = ZIL_IOCTL_SYNCOBJ_CREATE & 0xffu,
	SYNCOBJ_DESTROY = ZIL_IOCTL_SYNCOBJ_DESTROY & 0xffu,
	SYNCOBJ_WAIT = ZIL_IOCTL_SYNCOBJ_WAIT & 0xffu,
};

char const DEVICE_NAME[] = "i915"; /* with its NUL: 5 bytes */

using Sync_obj_id = Orvane::Id_space<Call::Sync_obj>::Id;

} // namespace

int Call::_generic_ioctl(unsigned number, void *arg)
{
	static constexpr Request requests[] = {
	        {VERSION, handler<&Call::_generic_version>},
	        {GEM_CLOSE, handler<&Call::_generic_gem_close>},
	        {GEM_FLINK, handler<&Call::_generic_gem_flink>},
	        {GEM_OPEN, handler<&Call::_generic_gem_open>},
	        {GET_CAP, handler<&Call::_generic_get_cap>},
	        {PRIME_HANDLE_TO_FD, handler<&Call::_generic_prime_handle_to_fd>},
	        {PRIME_FD_TO_HANDLE, handler<&Call::_generic_prime_fd_to_handle>},
	        {SYNCOBJ_CREATE, handler<&Call::_generic_syncobj_create>},
	        {SYNCOBJ_DESTROY, handler<&Call::_generic_syncobj_destroy>},
	        {SYNCOBJ_WAIT, handler<&Call::_generic_syncobj_wait>},
	};
	// Has to be taken in this function's own frame, since a handler would see an address inside
	// the dispatch code. It serves only to name the calling code in the error line of
	// _generic_prime_fd_to_handle.
	void const *const return_address = __builtin_return_address(0);

	if (!arg)
		return failure(EINVAL);

	Request const *const request = find_request(requests, number);
	if (!request) {
		Orvane::error("Unhandled generic ZIL ioctl:", Orvane::Hex(number));
		return failure(EINVAL);
	}
	return request->serve(*this, arg, return_address);
}

int Call::_generic_version(zil_version *arg)
{
	/* no more name bytes than the caller made room for */
	std::uint64_t const capacity = arg->name_len;
	// The full length is reported whatever the capacity was, so a caller can pass a null name
	// first to learn the size and then call again. With room for 3 bytes, "i91" is copied without
	// a NUL and name_len still becomes 5.
	arg->name_len = sizeof(DEVICE_NAME);
	if (arg->name)
		std::memcpy(arg->name, DEVICE_NAME,
		            static_cast<std::size_t>(
		                    std::min<std::uint64_t>(capacity, sizeof(DEVICE_NAME))));

	/* empty texts for date and description, released by the caller */
	char *date = nullptr;
	char *desc = nullptr;
	// Both texts are allocated before either pointer is stored in arg, so a failure here leaves
	// the caller's date and desc as they were. A text is made only where the caller passed a null
	// pointer.
	if (!arg->date && !(date = static_cast<char *>(std::calloc(1, 1))))
		return failure(ENOMEM);
	if (!arg->desc && !(desc = static_cast<char *>(std::calloc(1, 1)))) {
		// Null when the caller brought its own date; free accepts that, and the caller's buffer is
		// not touched.
		std::free(date);
		return failure(ENOMEM);
	}
	if (date)
		arg->date = date;
	if (desc)
		arg->desc = desc;
	return 0;
}

int Call::_generic_gem_close(zil_gem_close *arg)
{
	return _free_buffer(arg->handle);
}

int Call::_generic_gem_flink(zil_gem_flink *arg)
{
	// The same number whichever buffer is named; _prime_handle stays as the last
	// PRIME_HANDLE_TO_FD left it.
	arg->name = static_cast<std::uint32_t>(_prime_fd);
	return 0;
}

int Call::_generic_gem_open(zil_gem_open *arg)
{
	Orvane::error("generic ioctl ZIL_IOCTL_GEM_OPEN not supported ", arg->handle,
	              " name=", Orvane::Hex(arg->name));
	return failure(EINVAL);
}

int Call::_generic_get_cap(zil_get_cap *arg)
{
	if (arg->capability != ZIL_CAP_PRIME) {
		Orvane::error("generic ioctl ZIL_IOCTL_GET_CAP not supported ", arg->capability);
		return failure(EINVAL);
	}
	arg->value = ZIL_PRIME_CAP_IMPORT;
	return 0;
}

int Call::_generic_prime_handle_to_fd(zil_prime_handle *arg)
{
	if (!_lookup_buffer(arg->handle))
		return failure(EINVAL);
	// One slot stands behind the one descriptor number, so the latest export wins: after handles 5
	// and 7, the descriptor means 7. The lookup comes first so that an unknown handle cannot
	// displace a good one. exported_buffer_size loads the slot without taking the Lock_guard,
	// hence the store and load calls.
	_prime_handle.store(arg->handle);
	arg->fd = _prime_fd;
	return 0;
}

int Call::_generic_prime_fd_to_handle(zil_prime_handle *arg, void const *return_address)
{
	if (arg->fd != _prime_fd) {
		Orvane::error("generic ioctl ZIL_IOCTL_PRIME_FD_TO_HANDLE not supported ",
		              return_address, " ", arg->fd);
		return failure(EINVAL);
	}
	arg->handle = static_cast<std::uint32_t>(_prime_handle.load());
	return 0;
}

int Call::_generic_syncobj_create(zil_syncobj_create *arg)
{
	if (arg->flags != 0) {
		Orvane::error("_generic_syncobj_create", " unsupported flags");
		return failure(EINVAL);
	}
	// The new object enters _sync_obj_space through its elem, whose id becomes the client's
	// handle. It lives on _heap until SYNCOBJ_DESTROY names that handle.
	Sync_obj *const obj = Orvane::create<Sync_obj>(_heap, _sync_obj_space);
	arg->handle = static_cast<std::uint32_t>(obj->elem.id().value);
	return 0;
}

int Call::_generic_syncobj_destroy(zil_syncobj_destroy *arg)
{
	Sync_obj *obj = nullptr;
	try {
		// Only the pointer is taken out of the callback; the object is destroyed after apply has
		// returned, so its elem does not go while the space is still working on it.
		obj = _sync_obj_space.apply(Sync_obj_id{arg->handle},
		                            [](Sync_obj &o) { return &o; });
	} catch (Orvane::Id_space<Sync_obj>::Unknown_id) {
		return failure(EINVAL);
	}
	Orvane::destroy(_heap, obj);
	return 0;
}

int Call::_generic_syncobj_wait(zil_syncobj_wait *arg)
{
	// An empty list succeeds before the handles address is looked at, so it may be null then.
	if (arg->count_handles == 0)
		return 0;

	std::uint32_t const *const handles =
	        reinterpret_cast<std::uint32_t const *>(static_cast<std::uintptr_t>(arg->handles));
	if (!handles)
		return failure(EINVAL);

	for (std::uint32_t i = 0; i < arg->count_handles; i++) {
		try {
			// The empty callback makes this a pure existence check: with no fences there is
			// nothing to block on, and the first unknown handle ends the request with EINVAL. A
			// handle listed twice passes twice.
			_sync_obj_space.apply(Sync_obj_id{handles[i]}, [](Sync_obj &) {});
		} catch (Orvane::Id_space<Sync_obj>::Unknown_id) {
			return failure(EINVAL);
		}
	}
	return 0;
}

} // namespace Zil
