/* The hardware cursor of a CRTC: its buffer (with or without a hot spot) and
 * its position. */
#include "mode/mode_request.h"
#include "zil_mode.h"

/* Builds a fresh cursor record for each call and returns the result of zil_mode_request. The flags
   field decides what the record means, a buffer with its size or a position, and fields that an
   initialiser leaves out are zero. */
int zilModeSetCursor(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width, uint32_t height)
{
	struct zil_mode_cursor rec = {
	        .flags = ZIL_MODE_CURSOR_BO,
	        .crtc_id = crtc_id,
	        .width = width,
	        .height = height,
	        .handle = bo_handle,
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_CURSOR, &rec);
}

/* The hot spot needs the cursor2 record, so the record type and the request code must change
   together. */
int zilModeSetCursor2(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width, uint32_t height,
                      int32_t hot_x, int32_t hot_y)
{
	struct zil_mode_cursor2 rec = {
	        .flags = ZIL_MODE_CURSOR_BO,
	        .crtc_id = crtc_id,
	        .width = width,
	        .height = height,
	        .handle = bo_handle,
	        .hot_x = hot_x,
	        .hot_y = hot_y,
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_CURSOR2, &rec);
}

int zilModeMoveCursor(int fd, uint32_t crtc_id, int x, int y)
{
	/* Only the MOVE flag is set, so the zero handle and size are not offered as a new buffer. */
	struct zil_mode_cursor rec = {
	        .flags = ZIL_MODE_CURSOR_MOVE,
	        .crtc_id = crtc_id,
	        .x = x,
	        .y = y,
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_CURSOR, &rec);
}
