/* CRTCs: reading and setting one, and its gamma ramp. */
#include "mode/mode_request.h"
#include "zil_core.h"
#include "zil_mode.h"

/* Reads a CRTC into a caller-owned record, sets its configuration, and reads or writes its gamma
   ramp. Each operation fills one request record and makes a single device call; arrays are passed
   by address, so they must stay valid until the call returns. The two gamma functions share one
   helper and differ only in the request code. */
zilModeCrtc *zilModeGetCrtc(int fd, uint32_t crtc_id)
{
	struct zil_mode_crtc rec = {.crtc_id = crtc_id};

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETCRTC, &rec) != 0)
		return NULL;

	zilModeCrtc *crtc = zilMalloc(sizeof *crtc);
	if (!crtc)
		return NULL;
	crtc->crtc_id = rec.crtc_id;
	crtc->buffer_id = rec.fb_id;
	crtc->x = rec.x;
	crtc->y = rec.y;
	crtc->mode_valid = (int)rec.mode_valid;
	crtc->gamma_size = (int)rec.gamma_size;
	/* Without a valid mode, the mode, width and height keep the zeros of the fresh block. */
	if (rec.mode_valid) {
		crtc->mode = rec.mode;
		crtc->width = rec.mode.hdisplay;
		crtc->height = rec.mode.vdisplay;
	}
	return crtc;
}

void zilModeFreeCrtc(zilModeCrtc *crtc)
{
	/* The mode is stored inside the record, so there is just one block to free. */
	zilFree(crtc);
}

int zilModeSetCrtc(int fd, uint32_t crtc_id, uint32_t buffer_id, uint32_t x, uint32_t y,
                   uint32_t *connectors, int count, const zilModeModeInfo *mode)
{
	struct zil_mode_crtc rec = {
	        .set_connectors_ptr = zil_mode_address(connectors),
	        .count_connectors = (uint32_t)count,
	        .crtc_id = crtc_id,
	        .fb_id = buffer_id,
	        .x = x,
	        .y = y,
	};

	/* With no mode given, mode_valid stays 0 because the initializer zeroes the fields it does not
	   name. */
	if (mode) {
		rec.mode = *mode;
		rec.mode_valid = 1;
	}
	return zil_mode_request(fd, ZIL_IOCTL_MODE_SETCRTC, &rec);
}

/* Each of the three arrays needs room for size entries. The const covers only this function: for a
   read, the device fills the arrays through these addresses. */
static int gamma_request(int fd, unsigned long request, uint32_t crtc_id, uint32_t size,
                         const uint16_t *red, const uint16_t *green, const uint16_t *blue)
{
	struct zil_mode_crtc_gamma rec = {
	        .crtc_id = crtc_id,
	        .gamma_size = size,
	        .red = zil_mode_address(red),
	        .green = zil_mode_address(green),
	        .blue = zil_mode_address(blue),
	};

	return zil_mode_request(fd, request, &rec);
}

int zilModeCrtcGetGamma(int fd, uint32_t crtc_id, uint32_t size, uint16_t *red, uint16_t *green,
                        uint16_t *blue)
{
	return gamma_request(fd, ZIL_IOCTL_MODE_GETGAMMA, crtc_id, size, red, green, blue);
}

int zilModeCrtcSetGamma(int fd, uint32_t crtc_id, uint32_t size, const uint16_t *red,
                        const uint16_t *green, const uint16_t *blue)
{
	return gamma_request(fd, ZIL_IOCTL_MODE_SETGAMMA, crtc_id, size, red, green, blue);
}
