/* Page flips, plain and targeted at a vertical-blank count. The user data
 * comes back in the flip-complete event. */
#include "mode/mode_request.h"
#include "zil_mode.h"

int zilModePageFlipTarget(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t flags, void *user_data,
                          uint32_t target_vblank)
{
	struct zil_mode_page_flip rec = {
	        .crtc_id = crtc_id,
	        .fb_id = fb_id,
	        .flags = flags,
	        .target = target_vblank,
	        .user_data = zil_mode_address(user_data),
	};

	return zil_mode_request(fd, ZIL_IOCTL_MODE_PAGE_FLIP, &rec);
}

int zilModePageFlip(int fd, uint32_t crtc_id, uint32_t fb_id, uint32_t flags, void *user_data)
{
	return zilModePageFlipTarget(fd, crtc_id, fb_id, flags, user_data, 0);
}
