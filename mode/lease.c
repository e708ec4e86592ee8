/* Leases: creating one on a set of display objects, listing the lessees
 * and the leased objects, and revoking a lease. */
#include <stddef.h>
#include <string.h>

#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

int zilModeCreateLease(int fd, const uint32_t *objects, int num_objects, int flags,
                       uint32_t *lessee_id)
{
	struct zil_mode_create_lease rec = {
	        .object_ids = zil_mode_address(objects),
	        .object_count = (uint32_t)num_objects,
	        .flags = (uint32_t)flags,
	};
	int status = zil_mode_request(fd, ZIL_IOCTL_MODE_CREATE_LEASE, &rec);

	if (status != 0)
		return status;
	if (lessee_id)
		*lessee_id = rec.lessee_id;
	return (int)rec.fd;
}

/* An id list: a count-only request, then one block of the count and the ids,
 * filled by a second request. The records of both queries hold the count at
 * count_at and the array address at ptr_at. */
static void *id_list(int fd, unsigned long request, size_t record_size, size_t count_at,
                     size_t ptr_at)
{
	unsigned char rec[16] = {0};
	uint32_t n;

	if (record_size > sizeof rec || zilIoctl(fd, request, rec) != 0)
		return NULL;
	memcpy(&n, rec + count_at, sizeof n);

	unsigned char *block =
	        zil_mode_alloc_bytes(sizeof(uint32_t) + (size_t)n * sizeof(uint32_t));
	if (!block)
		return NULL;
	uint64_t ids = zil_mode_address(block + sizeof(uint32_t));
	memcpy(rec + count_at, &n, sizeof n);
	memcpy(rec + ptr_at, &ids, sizeof ids);
	if (zilIoctl(fd, request, rec) != 0) {
		zilFree(block);
		return NULL;
	}
	memcpy(block, &n, sizeof n);
	return block;
}

zilModeLesseeList *zilModeListLessees(int fd)
{
	return id_list(fd, ZIL_IOCTL_MODE_LIST_LESSEES, sizeof(struct zil_mode_list_lessees),
	               offsetof(struct zil_mode_list_lessees, count_lessees),
	               offsetof(struct zil_mode_list_lessees, lessees_ptr));
}

zilModeObjectList *zilModeGetLease(int fd)
{
	return id_list(fd, ZIL_IOCTL_MODE_GET_LEASE, sizeof(struct zil_mode_get_lease),
	               offsetof(struct zil_mode_get_lease, count_objects),
	               offsetof(struct zil_mode_get_lease, objects_ptr));
}

int zilModeRevokeLease(int fd, uint32_t lessee_id)
{
	return zil_mode_request(fd, ZIL_IOCTL_MODE_REVOKE_LEASE, &lessee_id);
}
