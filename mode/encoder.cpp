/* Encoders, and the CRTCs a connector can drive through them. */
#include <cerrno>

#include "block.h"
#include "request.h"
#include "zil_mode.h"

using namespace Zil::Mode;

// Reads one encoder through reply_record, whose lambda turns the device's reply into the client's
// struct. The connector query calls that getter for each listed encoder and combines their CRTC
// masks, releasing each struct before the next is read.
extern "C" zilModeEncoder *zilModeGetEncoder(int fd, uint32_t encoder_id)
{
	zil_mode_get_encoder rec{};
	rec.encoder_id = encoder_id;
	return reply_record<zilModeEncoder>(
	        fd, ZIL_IOCTL_MODE_GETENCODER, rec,
	        [](zilModeEncoder &enc, zil_mode_get_encoder const &reply) {
		        enc.encoder_id = reply.encoder_id;
		        enc.encoder_type = reply.encoder_type;
		        enc.crtc_id = reply.crtc_id;
		        enc.possible_crtcs = reply.possible_crtcs;
		        enc.possible_clones = reply.possible_clones;
	        });
}

extern "C" void zilModeFreeEncoder(zilModeEncoder *enc)
{
	zilFree(enc);
}

extern "C" uint32_t zilModeConnectorGetPossibleCrtcs(int fd, const zilModeConnector *conn)
{
	uint32_t mask = 0;

	if (!conn || conn->count_encoders <= 0 || !conn->encoders) {
		errno = ENOENT;
		return 0;
	}
	for (int i = 0; i < conn->count_encoders; i++) {
		zilModeEncoder *enc = zilModeGetEncoder(fd, conn->encoders[i]);
		// Gives up without the partial mask, and errno is not set here, unlike in the two ENOENT
		// cases.
		if (!enc)
			return 0;
		// A CRTC counts if at least one encoder can use it: 0x2 and 0x4 give 0x6.
		mask |= enc->possible_crtcs;
		zilModeFreeEncoder(enc);
	}
	// An empty mask is also the failure value, so it gets an errno as well.
	if (mask == 0)
		errno = ENOENT;
	return mask;
}
