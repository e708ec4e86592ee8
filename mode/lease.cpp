/* Leases: creating one on a set of display objects, listing the lessees
 * and the leased objects, and revoking a lease. */
#include "block.h"
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

/* An id list: a count-only request, then one block of the count and the ids,
 * filled by a second request. There is no retry: the list reports the count
 * of the first reply. */
template <class List, class Request>
List *id_list(int fd, unsigned long code, uint32_t Request::*count, uint64_t Request::*ids)
{
	return guarded(
	        [&] {
		        Request rec{};
		        issue(fd, code, rec);
		        uint32_t n = rec.*count;
		        auto block = array<uint32_t>(1 + std::size_t{n});
		        rec.*count = n;
		        rec.*ids = address(block.get() + 1);
		        issue(fd, code, rec);
		        block[0] = n;
		        return reinterpret_cast<List *>(block.release());
	        },
	        static_cast<List *>(nullptr));
}

} // namespace

extern "C" int zilModeCreateLease(int fd, const uint32_t *objects, int num_objects, int flags,
                                  uint32_t *lessee_id)
{
	zil_mode_create_lease rec{};
	rec.object_ids = address(objects);
	rec.object_count = static_cast<uint32_t>(num_objects);
	rec.flags = static_cast<uint32_t>(flags);
	int status = status_request(fd, ZIL_IOCTL_MODE_CREATE_LEASE, rec);

	if (status != 0)
		return status;
	if (lessee_id)
		*lessee_id = rec.lessee_id;
	return static_cast<int>(rec.fd);
}

extern "C" zilModeLesseeList *zilModeListLessees(int fd)
{
	return id_list<zilModeLesseeList>(fd, ZIL_IOCTL_MODE_LIST_LESSEES,
	                                  &zil_mode_list_lessees::count_lessees,
	                                  &zil_mode_list_lessees::lessees_ptr);
}

extern "C" zilModeObjectList *zilModeGetLease(int fd)
{
	return id_list<zilModeObjectList>(fd, ZIL_IOCTL_MODE_GET_LEASE,
	                                  &zil_mode_get_lease::count_objects,
	                                  &zil_mode_get_lease::objects_ptr);
}

extern "C" int zilModeRevokeLease(int fd, uint32_t lessee_id)
{
	return status_request(fd, ZIL_IOCTL_MODE_REVOKE_LEASE, lessee_id);
}
