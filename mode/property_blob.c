/* Property blobs: reading, creating and destroying them. */
#include <errno.h>

#include "mode/mode_copy.h"
#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

/* Reads a property blob with two requests on one record, the first to learn its length and the
   second to fetch its bytes, then hands the caller a copy in a new result that
   zilModeFreePropertyBlob releases. Creating and destroying a blob take one request each and
   report a status instead of a pointer. */
zilModePropertyBlob *zilModeGetPropertyBlob(int fd, uint32_t blob_id)
{
	struct zil_mode_get_blob rec = {.blob_id = blob_id};
	void *buffer = NULL;
	uint32_t prepared;

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETPROPBLOB, &rec) != 0)
		return NULL;
	/* The second request can change rec.length, so the size of the buffer is kept apart. */
	prepared = rec.length;
	if (prepared != 0) {
		buffer = zil_mode_alloc_bytes(prepared);
		if (!buffer)
			return NULL;
	}
	rec.data = zil_mode_address(buffer);
	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETPROPBLOB, &rec) != 0) {
		zilFree(buffer);
		return NULL;
	}

	zilModePropertyBlob *blob = zilMalloc(sizeof *blob);
	if (!blob) {
		zilFree(buffer);
		return NULL;
	}
	/* A reply that grew is cut to the prepared buffer. */
	blob->id = blob_id;
	/* With 64 bytes prepared, a second reply of 80 gives 64 and one of 48 gives 48. */
	blob->length = rec.length < prepared ? rec.length : prepared;
	blob->data = zil_mode_copy_array(buffer, blob->length, 1);
	zilFree(buffer);
	return blob;
}

void zilModeFreePropertyBlob(zilModePropertyBlob *blob)
{
	if (!blob)
		return;
	zilFree(blob->data);
	zilFree(blob);
}

int zilModeCreatePropertyBlob(int fd, const void *data, size_t length, uint32_t *id)
{
	/* The check has to precede the cast to 32 bits, which would turn 0x100000001 into 1. */
	if (length > 0xFFFFFFFEu)
		return -ERANGE;
	if (id)
		*id = 0;

	struct zil_mode_create_blob rec = {
	        .data = zil_mode_address(data),
	        .length = (uint32_t)length,
	        .blob_id = 0,
	};
	int status = zil_mode_request(fd, ZIL_IOCTL_MODE_CREATEPROPBLOB, &rec);
	if (status == 0 && id)
		*id = rec.blob_id;
	return status;
}

int zilModeDestroyPropertyBlob(int fd, uint32_t id)
{
	return zil_mode_request(fd, ZIL_IOCTL_MODE_DESTROYPROPBLOB, &id);
}
