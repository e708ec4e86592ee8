/* Delivery of the events that the device queues on its descriptor to the
 * client's handlers.
 *
 * One read of up to 1024 bytes is walked record by record. A record whose
 * length is below its 8-byte header, runs past the bytes read, or is
 * shorter than the layout of its (known) type is malformed: the walk ends
 * there with -1, after the records before it were dispatched. */
#include <string.h>
#include <sys/types.h>

#include "platform/libc.h"
#include "zil_mode.h"

#define EVENT_BUFFER_SIZE 1024

static void vblank(int fd, const zilEventContext *ctx, const struct zil_event_vblank *e)
{
	if (ctx->version >= 1 && ctx->vblank_handler)
		ctx->vblank_handler(fd, e->sequence, e->tv_sec, e->tv_usec,
		                    (void *)(uintptr_t)e->user_data);
}

static void flip_complete(int fd, const zilEventContext *ctx, const struct zil_event_vblank *e)
{
	void *user_data = (void *)(uintptr_t)e->user_data;

	if (ctx->version >= 3 && ctx->page_flip_handler2)
		ctx->page_flip_handler2(fd, e->sequence, e->tv_sec, e->tv_usec, e->crtc_id,
		                        user_data);
	else if (ctx->version >= 2 && ctx->page_flip_handler)
		ctx->page_flip_handler(fd, e->sequence, e->tv_sec, e->tv_usec, user_data);
}

static void crtc_sequence(int fd, const zilEventContext *ctx,
                          const struct zil_event_crtc_sequence *e)
{
	if (ctx->version >= 4 && ctx->sequence_handler)
		ctx->sequence_handler(fd, e->sequence, (uint64_t)e->time_ns, e->user_data);
}

/* The size a record of this type must have at least. */
static size_t layout_size(uint32_t type)
{
	switch (type) {
	case ZIL_EVENT_VBLANK:
	case ZIL_EVENT_FLIP_COMPLETE:
		return sizeof(struct zil_event_vblank);
	case ZIL_EVENT_CRTC_SEQUENCE:
		return sizeof(struct zil_event_crtc_sequence);
	default:
		return sizeof(struct zil_event);
	}
}

static void dispatch(int fd, const zilEventContext *ctx, uint32_t type, const unsigned char *at)
{
	if (!ctx)
		return;
	if (type == ZIL_EVENT_VBLANK || type == ZIL_EVENT_FLIP_COMPLETE) {
		struct zil_event_vblank e;
		memcpy(&e, at, sizeof e);
		if (type == ZIL_EVENT_VBLANK)
			vblank(fd, ctx, &e);
		else
			flip_complete(fd, ctx, &e);
	} else if (type == ZIL_EVENT_CRTC_SEQUENCE) {
		struct zil_event_crtc_sequence e;
		memcpy(&e, at, sizeof e);
		crtc_sequence(fd, ctx, &e);
	}
}

int zilHandleEvent(int fd, zilEventContext *ctx)
{
	unsigned char buffer[EVENT_BUFFER_SIZE];
	ssize_t got = orvane_libc_read(fd, buffer, sizeof buffer);

	if (got == 0)
		return 0;
	if (got < (ssize_t)sizeof(struct zil_event))
		return -1;

	size_t len = (size_t)got;
	for (size_t at = 0; at < len;) {
		struct zil_event header;

		if (len - at < sizeof header)
			return -1;
		memcpy(&header, buffer + at, sizeof header);
		if (header.length < layout_size(header.type) || header.length > len - at)
			return -1;
		dispatch(fd, ctx, header.type, buffer + at);
		at += header.length;
	}
	return 0;
}
