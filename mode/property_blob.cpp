/* Property blobs: reading, creating and destroying them. */
#include <algorithm>
#include <cerrno>

#include "block.h"
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

// Reads a property blob by asking for its length, preparing a buffer of that size and repeating
// the request with the buffer's address; a failed request leaves the lambda through issue, and
// guarded turns that into a null result. The creating and destroying calls skip this path and
// return the status of their single request.
extern "C" zilModePropertyBlob *zilModeGetPropertyBlob(int fd, uint32_t blob_id)
{
	return guarded(
	        [=] {
		        zil_mode_get_blob rec{};
		        rec.blob_id = blob_id;
		        issue(fd, ZIL_IOCTL_MODE_GETPROPBLOB, rec);
		        // Kept because the second reply can overwrite rec.length, while the buffer keeps
		        // this size.
		        uint32_t prepared = rec.length;
		        auto buffer = array<unsigned char>(prepared);
		        rec.data = address(buffer.get());
		        issue(fd, ZIL_IOCTL_MODE_GETPROPBLOB, rec);

		        auto blob = record<zilModePropertyBlob>();
		        /* A reply that grew is cut to the prepared buffer; a copy that
		         * cannot be had leaves data null in the result. */
		        blob->id = blob_id;
		        blob->length = std::min(rec.length, prepared);
		        blob->data = try_copy(buffer.get(), blob->length).release();
		        // Ownership passes to the caller here; zilModeFreePropertyBlob frees the data and
		        // then the blob.
		        return blob.release();
	        },
	        static_cast<zilModePropertyBlob *>(nullptr));
}

extern "C" void zilModeFreePropertyBlob(zilModePropertyBlob *blob)
{
	if (!blob)
		return;
	zilFree(blob->data);
	zilFree(blob);
}

extern "C" int zilModeCreatePropertyBlob(int fd, const void *data, size_t length, uint32_t *id)
{
	if (length > 0xFFFFFFFEu)
		return -ERANGE;
	// A length out of range leaves the caller's id untouched, whereas a request that fails leaves
	// it 0.
	if (id)
		*id = 0;

	zil_mode_create_blob rec{};
	rec.data = address(data);
	rec.length = static_cast<uint32_t>(length);
	int status = status_request(fd, ZIL_IOCTL_MODE_CREATEPROPBLOB, rec);
	if (status == 0 && id)
		*id = rec.blob_id;
	return status;
}

extern "C" int zilModeDestroyPropertyBlob(int fd, uint32_t id)
{
	return status_request(fd, ZIL_IOCTL_MODE_DESTROYPROPBLOB, id);
}
