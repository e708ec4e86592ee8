/* Page flips, plain and targeted at a vertical-blank count. The user data
 * comes back in the flip-complete event. */
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

extern "C" int zilModePageFlipTarget(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t flags,
                                     void *user_data, uint32_t target_vblank)
{
	zil_mode_page_flip rec{};
	rec.crtc_id = crtc_id;
	rec.fb_id = fb_id;
	rec.flags = flags;
	rec.target = target_vblank;
	rec.user_data = address(user_data);
	return status_request(fd, ZIL_IOCTL_MODE_PAGE_FLIP, rec);
}

extern "C" int zilModePageFlip(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t flags,
                               void *user_data)
{
	return zilModePageFlipTarget(fd, crtc_id, fb_id, flags, user_data, 0);
}
