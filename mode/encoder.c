/* Encoders, and the CRTCs a connector can drive through them. */
#include <errno.h>

#include "zil_core.h"
#include "zil_mode.h"

/* Copies an encoder's reply into an allocated struct that the caller frees, and builds on that to
   merge the CRTC masks of a connector's encoders, freeing each encoder after use. */
zilModeEncoder *zilModeGetEncoder(int fd, uint32_t encoder_id)
{
	struct zil_mode_get_encoder rec = {.encoder_id = encoder_id};

	if (zilIoctl(fd, ZIL_IOCTL_MODE_GETENCODER, &rec) != 0)
		return NULL;

	zilModeEncoder *enc = zilMalloc(sizeof *enc);
	if (!enc)
		return NULL;
	enc->encoder_id = rec.encoder_id;
	enc->encoder_type = rec.encoder_type;
	enc->crtc_id = rec.crtc_id;
	enc->possible_crtcs = rec.possible_crtcs;
	enc->possible_clones = rec.possible_clones;
	return enc;
}

void zilModeFreeEncoder(zilModeEncoder *enc)
{
	zilFree(enc);
}

uint32_t zilModeConnectorGetPossibleCrtcs(int fd, const zilModeConnector *conn)
{
	uint32_t mask = 0;

	if (!conn || conn->count_encoders <= 0 || !conn->encoders) {
		errno = ENOENT;
		return 0;
	}
	for (int i = 0; i < conn->count_encoders; i++) {
		zilModeEncoder *enc = zilModeGetEncoder(fd, conn->encoders[i]);
		/* One unreadable encoder discards the mask gathered so far, so a partial result is not
		   mistaken for a full one. */
		if (!enc)
			return 0;
		/* Union of the encoders' masks: 0x1 and 0x6 give 0x7. */
		mask |= enc->possible_crtcs;
		zilModeFreeEncoder(enc);
	}
	if (mask == 0)
		errno = ENOENT;
	return mask;
}
