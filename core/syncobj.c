/* Sync objects: creation, descriptors, waits, signals, points. */
#include <errno.h>

#include "zil_core.h"

/* Wraps each sync object request in a function that fills a record, issues it through zilIoctl and
   copies any reply out on success. Arrays travel as 64-bit addresses made by this helper, so they
   must stay valid until the call returns. Single-object calls, array calls and timeline calls each
   have their own record, and variants that differ only in request code or flags share a static
   helper. The two waits return a negated errno on failure, while the other calls hand back
   zilIoctl's result as it is. */
static uint64_t address_of(const void *p)
{
	return (uint64_t)(uintptr_t)p;
}

/* The new handle is stored only on success. It stays in use until it is passed to
   zilSyncobjDestroy. */
int zilSyncobjCreate(int fd, uint32_t flags, uint32_t *handle)
{
	struct zil_syncobj_create args = {.flags = flags};
	int ret = zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_CREATE, &args);

	if (ret == 0)
		*handle = args.handle;
	return ret;
}

int zilSyncobjDestroy(int fd, uint32_t handle)
{
	struct zil_syncobj_destroy args = {.handle = handle};

	return zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_DESTROY, &args);
}

/* Shared by both exports, which differ only in flags. The record's fd starts as -1 and is copied
   out only when the request succeeds, so *out_fd is otherwise unchanged. */
static int handle_to_fd(int fd, uint32_t handle, uint32_t flags, int *out_fd)
{
	struct zil_syncobj_handle args = {.handle = handle, .flags = flags, .fd = -1};
	int ret = zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_HANDLE_TO_FD, &args);

	if (ret == 0)
		*out_fd = args.fd;
	return ret;
}

/* Flags of 0 export the sync object itself, in the form that zilSyncobjFDToHandle takes back. */
int zilSyncobjHandleToFD(int fd, uint32_t handle, int *obj_fd)
{
	return handle_to_fd(fd, handle, 0, obj_fd);
}

/* The flag asks for a sync file instead; zilSyncobjImportSyncFile is the call for the opposite
   direction. */
int zilSyncobjExportSyncFile(int fd, uint32_t handle, int *sync_file_fd)
{
	return handle_to_fd(fd, handle, ZIL_SYNCOBJ_HANDLE_TO_FD_FLAGS_EXPORT_SYNC_FILE,
	                    sync_file_fd);
}

/* The device chooses the handle and writes it into the record, so the caller gets a handle it did
   not supply. */
int zilSyncobjFDToHandle(int fd, int obj_fd, uint32_t *handle)
{
	struct zil_syncobj_handle args = {.fd = obj_fd};
	int ret = zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_FD_TO_HANDLE, &args);

	if (ret == 0)
		*handle = args.handle;
	return ret;
}

/* Uses the same request as zilSyncobjFDToHandle, but here the flag makes the handle an input: the
   sync file goes into an object the caller already has, and nothing is read back. */
int zilSyncobjImportSyncFile(int fd, uint32_t handle, int sync_file_fd)
{
	struct zil_syncobj_handle args = {
	        .handle = handle,
	        .flags = ZIL_SYNCOBJ_FD_TO_HANDLE_FLAGS_IMPORT_SYNC_FILE,
	        .fd = sync_file_fd,
	};

	return zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_FD_TO_HANDLE, &args);
}

/* timeout_nsec is passed on as given, without conversion or a check of its range. */
int zilSyncobjWait(int fd, uint32_t *handles, uint32_t num_handles, int64_t timeout_nsec,
                   uint32_t flags, uint32_t *first_signaled)
{
	struct zil_syncobj_wait args = {
	        .handles = address_of(handles),
	        .timeout_nsec = timeout_nsec,
	        .count_handles = num_handles,
	        .flags = flags,
	};
	int ret = zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_WAIT, &args);

	/* Turns the failure into a negated errno, so callers of the waits need not read errno
	   themselves. */
	if (ret < 0)
		return -errno;
	/* Optional output: null is accepted, and on failure the caller's variable is not touched. */
	if (first_signaled)
		*first_signaled = args.first_signaled;
	return ret;
}

/* Serves reset and signal, which take the same record and differ only in the request code. handles
   must have at least count elements, as the device gets nothing but the address and the count. */
static int array_request(int fd, unsigned long request, const uint32_t *handles, uint32_t count)
{
	struct zil_syncobj_array args = {.handles = address_of(handles), .count_handles = count};

	return zilIoctl(fd, request, &args);
}

int zilSyncobjReset(int fd, const uint32_t *handles, uint32_t handle_count)
{
	return array_request(fd, ZIL_IOCTL_SYNCOBJ_RESET, handles, handle_count);
}

int zilSyncobjSignal(int fd, const uint32_t *handles, uint32_t handle_count)
{
	return array_request(fd, ZIL_IOCTL_SYNCOBJ_SIGNAL, handles, handle_count);
}

/* handles and points are parallel arrays of count elements: points[i] goes with handles[i]. The
   record is not read back, so whatever a query reports has to arrive through the points array
   itself. */
static int timeline_request(int fd, unsigned long request, const uint32_t *handles,
                            uint64_t *points, uint32_t count, uint32_t flags)
{
	struct zil_syncobj_timeline_array args = {
	        .handles = address_of(handles),
	        .points = address_of(points),
	        .count_handles = count,
	        .flags = flags,
	};

	return zilIoctl(fd, request, &args);
}

/* Here points is input, the point to signal on each object; the flags are fixed at 0. */
int zilSyncobjTimelineSignal(int fd, const uint32_t *handles, uint64_t *points,
                             uint32_t handle_count)
{
	return timeline_request(fd, ZIL_IOCTL_SYNCOBJ_TIMELINE_SIGNAL, handles, points,
	                        handle_count, 0);
}

/* Here points is output and must have room for handle_count values. Equals zilSyncobjQuery2 with
   flags of 0. */
int zilSyncobjQuery(int fd, uint32_t *handles, uint64_t *points, uint32_t handle_count)
{
	return timeline_request(fd, ZIL_IOCTL_SYNCOBJ_QUERY, handles, points, handle_count, 0);
}

int zilSyncobjQuery2(int fd, uint32_t *handles, uint64_t *points, uint32_t handle_count,
                     uint32_t flags)
{
	return timeline_request(fd, ZIL_IOCTL_SYNCOBJ_QUERY, handles, points, handle_count, flags);
}

/* Works like zilSyncobjWait, with the same results and optional output, but waits for points[i] on
   handles[i]. */
int zilSyncobjTimelineWait(int fd, uint32_t *handles, uint64_t *points, uint32_t num_handles,
                           int64_t timeout_nsec, uint32_t flags, uint32_t *first_signaled)
{
	struct zil_syncobj_timeline_wait args = {
	        .handles = address_of(handles),
	        .points = address_of(points),
	        .timeout_nsec = timeout_nsec,
	        .count_handles = num_handles,
	        .flags = flags,
	};
	int ret = zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_TIMELINE_WAIT, &args);

	if (ret < 0)
		return -errno;
	if (first_signaled)
		*first_signaled = args.first_signaled;
	return ret;
}

/* The destination comes first in the parameters but the source comes first in the record. All four
   values are plain integers, so swapped arguments would compile without an error. */
int zilSyncobjTransfer(int fd, uint32_t dst_handle, uint64_t dst_point, uint32_t src_handle,
                       uint64_t src_point, uint32_t flags)
{
	struct zil_syncobj_transfer args = {
	        .src_handle = src_handle,
	        .dst_handle = dst_handle,
	        .src_point = src_point,
	        .dst_point = dst_point,
	        .flags = flags,
	};

	return zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_TRANSFER, &args);
}

/* Only registers ev_fd for the given point and returns; the waiting is left to whoever reads or
   polls that descriptor. This function does not close it. */
int zilSyncobjEventfd(int fd, uint32_t handle, uint64_t point, int ev_fd, uint32_t flags)
{
	struct zil_syncobj_eventfd args = {
	        .handle = handle,
	        .flags = flags,
	        .point = point,
	        .fd = ev_fd,
	};

	return zilIoctl(fd, ZIL_IOCTL_SYNCOBJ_EVENTFD, &args);
}
