/* CRTCs: reading and setting one, and its gamma ramp. */
#include "block.h"
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

// Fills a zeroed record for one CRTC and hands it to the device. Reading goes through
// reply_record, whose lambda copies the reply into the client's struct, while setting and both
// gamma calls return the result of status_request. GETCRTC and SETCRTC share one record type, with
// mode_valid telling whether its mode counts. The caller gives the struct back through
// zilModeFreeCrtc.
extern "C" zilModeCrtc *zilModeGetCrtc(int fd, uint32_t crtc_id)
{
	zil_mode_crtc rec{};
	rec.crtc_id = crtc_id;
	return reply_record<zilModeCrtc>(
	        fd, ZIL_IOCTL_MODE_GETCRTC, rec, [](zilModeCrtc &crtc, zil_mode_crtc const &reply) {
		        crtc.crtc_id = reply.crtc_id;
		        crtc.buffer_id = reply.fb_id;
		        crtc.x = reply.x;
		        crtc.y = reply.y;
		        crtc.mode_valid = static_cast<int>(reply.mode_valid);
		        crtc.gamma_size = static_cast<int>(reply.gamma_size);
		        // The mode, width and height are copied only for a valid mode, so callers check
		        // mode_valid before using them. A 1920x1080 mode gives width 1920 and height 1080.
		        if (reply.mode_valid) {
			        crtc.mode = reply.mode;
			        crtc.width = reply.mode.hdisplay;
			        crtc.height = reply.mode.vdisplay;
		        }
	        });
}

extern "C" void zilModeFreeCrtc(zilModeCrtc *crtc)
{
	zilFree(crtc);
}

extern "C" int zilModeSetCrtc(int fd, uint32_t crtc_id, uint32_t buffer_id, uint32_t x, uint32_t y,
                              uint32_t *connectors, int count, const zilModeModeInfo *mode)
{
	zil_mode_crtc rec{};
	rec.set_connectors_ptr = address(connectors);
	rec.count_connectors = static_cast<uint32_t>(count);
	rec.crtc_id = crtc_id;
	rec.fb_id = buffer_id;
	rec.x = x;
	rec.y = y;
	// A null mode leaves mode_valid at 0, which tells the device that the record carries no mode.
	if (mode) {
		rec.mode = *mode;
		rec.mode_valid = 1;
	}
	return status_request(fd, ZIL_IOCTL_MODE_SETCRTC, rec);
}

namespace
{

// Serves both directions: the arrays travel as bare addresses, so GETGAMMA can fill the caller's
// arrays despite the const here. Each array needs size entries.
int gamma_request(int fd, unsigned long code, uint32_t crtc_id, uint32_t size, uint16_t const *red,
                  uint16_t const *green, uint16_t const *blue)
{
	zil_mode_crtc_gamma rec{};
	rec.crtc_id = crtc_id;
	rec.gamma_size = size;
	rec.red = address(red);
	rec.green = address(green);
	rec.blue = address(blue);
	return status_request(fd, code, rec);
}

} // namespace

extern "C" int zilModeCrtcGetGamma(int fd, uint32_t crtc_id, uint32_t size, uint16_t *red,
                                   uint16_t *green, uint16_t *blue)
{
	return gamma_request(fd, ZIL_IOCTL_MODE_GETGAMMA, crtc_id, size, red, green, blue);
}

extern "C" int zilModeCrtcSetGamma(int fd, uint32_t crtc_id, uint32_t size, const uint16_t *red,
                                   const uint16_t *green, const uint16_t *blue)
{
	return gamma_request(fd, ZIL_IOCTL_MODE_SETGAMMA, crtc_id, size, red, green, blue);
}
