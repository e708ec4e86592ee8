/* Delivery of the events that the device queues on its descriptor to the
 * client's handlers.
 *
 * One read of up to 1024 bytes is walked record by record. A record whose
 * length is below its 8-byte header, runs past the bytes read, or is
 * shorter than the layout of its (known) type is malformed: the walk ends
 * there with -1, after the records before it were dispatched. */
#include <sys/types.h>

#include <cstdint>

#include "bounded_reader.h"
#include "orvane/libc.h"
#include "zil_mode.h"

using namespace Zil::Mode;

namespace
{

constexpr std::size_t event_buffer_size = 1024;

void *pointer(std::uint64_t user_data)
{
	return reinterpret_cast<void *>(static_cast<std::uintptr_t>(user_data));
}

void vblank(int fd, zilEventContext const &ctx, zil_event_vblank const &e)
{
	if (ctx.version >= 1 && ctx.vblank_handler)
		ctx.vblank_handler(fd, e.sequence, e.tv_sec, e.tv_usec, pointer(e.user_data));
}

void flip_complete(int fd, zilEventContext const &ctx, zil_event_vblank const &e)
{
	if (ctx.version >= 3 && ctx.page_flip_handler2)
		ctx.page_flip_handler2(fd, e.sequence, e.tv_sec, e.tv_usec, e.crtc_id,
		                       pointer(e.user_data));
	else if (ctx.version >= 2 && ctx.page_flip_handler)
		ctx.page_flip_handler(fd, e.sequence, e.tv_sec, e.tv_usec, pointer(e.user_data));
}

void crtc_sequence(int fd, zilEventContext const &ctx, zil_event_crtc_sequence const &e)
{
	if (ctx.version >= 4 && ctx.sequence_handler)
		ctx.sequence_handler(fd, e.sequence, static_cast<std::uint64_t>(e.time_ns),
		                     e.user_data);
}

/* The size a record of this type must have at least. */
std::uint64_t layout_size(std::uint32_t type)
{
	switch (type) {
	case ZIL_EVENT_VBLANK:
	case ZIL_EVENT_FLIP_COMPLETE:
		return sizeof(zil_event_vblank);
	case ZIL_EVENT_CRTC_SEQUENCE:
		return sizeof(zil_event_crtc_sequence);
	default:
		return sizeof(zil_event);
	}
}

/* Hands the record at offset at, whose length was checked, to its handler. */
void dispatch(int fd, zilEventContext const *ctx, std::uint32_t type, Bounded_reader const &events,
              std::uint64_t at)
{
	if (!ctx)
		return;
	if (type == ZIL_EVENT_VBLANK || type == ZIL_EVENT_FLIP_COMPLETE) {
		if (auto e = events.read<zil_event_vblank>(at))
			type == ZIL_EVENT_VBLANK ? vblank(fd, *ctx, *e)
			                         : flip_complete(fd, *ctx, *e);
	} else if (type == ZIL_EVENT_CRTC_SEQUENCE) {
		if (auto e = events.read<zil_event_crtc_sequence>(at))
			crtc_sequence(fd, *ctx, *e);
	}
}

} // namespace

extern "C" int zilHandleEvent(int fd, zilEventContext *ctx)
{
	unsigned char buffer[event_buffer_size];
	ssize_t got = orvane_libc_read(fd, buffer, sizeof buffer);

	if (got == 0)
		return 0;
	if (got < static_cast<ssize_t>(sizeof(zil_event)))
		return -1;

	Bounded_reader events(buffer, static_cast<std::uint64_t>(got));
	for (std::uint64_t at = 0; at < events.size();) {
		auto header = events.read<zil_event>(at);
		if (!header || header->length < layout_size(header->type) ||
		    !events.holds(at, header->length))
			return -1;
		dispatch(fd, ctx, header->type, events, at);
		at += header->length;
	}
	return 0;
}
