/* The hardware cursor of a CRTC: its buffer (with or without a hot spot) and
 * its position. */
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

/* The fields that both cursor records share, in their common layout. */
template <class Record>
Record cursor_record(uint32_t flags, uint32_t crtc_id, uint32_t width, uint32_t height,
                     uint32_t handle)
{
	Record rec{};
	rec.flags = flags;
	rec.crtc_id = crtc_id;
	rec.width = width;
	rec.height = height;
	rec.handle = handle;
	return rec;
}

} // namespace

extern "C" int zilModeSetCursor(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width,
                                uint32_t height)
{
	auto rec = cursor_record<zil_mode_cursor>(ZIL_MODE_CURSOR_BO, crtc_id, width, height,
	                                          bo_handle);
	return status_request(fd, ZIL_IOCTL_MODE_CURSOR, rec);
}

extern "C" int zilModeSetCursor2(int fd, uint32_t crtc_id, uint32_t bo_handle, uint32_t width,
                                 uint32_t height, int32_t hot_x, int32_t hot_y)
{
	auto rec = cursor_record<zil_mode_cursor2>(ZIL_MODE_CURSOR_BO, crtc_id, width, height,
	                                           bo_handle);
	rec.hot_x = hot_x;
	rec.hot_y = hot_y;
	return status_request(fd, ZIL_IOCTL_MODE_CURSOR2, rec);
}

extern "C" int zilModeMoveCursor(int fd, uint32_t crtc_id, int x, int y)
{
	auto rec = cursor_record<zil_mode_cursor>(ZIL_MODE_CURSOR_MOVE, crtc_id, 0, 0, 0);
	rec.x = x;
	rec.y = y;
	return status_request(fd, ZIL_IOCTL_MODE_CURSOR, rec);
}
