/* Vertical blank waits and CRTC sequence requests. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "clock.h"
#include "zil_backend.h"
#include "zil_core.h"

/* An interrupted wait has run out of time (see zilWaitVBlank). */
static int timed_out(const struct timespec *now, const struct timespec *deadline)
{
	return now->tv_sec > deadline->tv_sec + 1 ||
	       (now->tv_sec == deadline->tv_sec && now->tv_nsec >= deadline->tv_nsec);
}

/*
 * Goes to the backend entry directly: EAGAIN is not repeated here, and an
 * interrupted wait is repeated only until about a second has passed. Bit 0
 * of the request type is cleared after every attempt.
 */
int zilWaitVBlank(int fd, struct zil_wait_vblank *vbl)
{
	struct timespec deadline, now;
	int ret;

	ret = zil_clock_monotonic(&deadline);
	if (ret) {
		fprintf(stderr, "clock_gettime failed: %s\n", strerror(errno));
		return ret;
	}
	deadline.tv_sec += 1;

	for (;;) {
		ret = orvane_ioctl(fd, ZIL_IOCTL_WAIT_VBLANK, vbl);
		vbl->request.type &= ~ZIL_VBLANK_RELATIVE;
		if (ret == 0)
			return 0;
		if (errno != EINTR)
			return ret;
		ret = zil_clock_monotonic(&now);
		if (ret) {
			fprintf(stderr, "clock_gettime failed: %s\n", strerror(errno));
			return ret;
		}
		if (timed_out(&now, &deadline)) {
			errno = EBUSY;
			return -1;
		}
	}
}

int zilCrtcGetSequence(int fd, uint32_t crtc_id, uint64_t *sequence, uint64_t *ns)
{
	struct zil_crtc_get_sequence args = {.crtc_id = crtc_id};
	int ret = zilIoctl(fd, ZIL_IOCTL_CRTC_GET_SEQUENCE, &args);

	if (ret == 0) {
		if (sequence)
			*sequence = args.sequence;
		if (ns)
			*ns = (uint64_t)args.sequence_ns;
	}
	return ret;
}

int zilCrtcQueueSequence(int fd, uint32_t crtc_id, uint32_t flags, uint64_t sequence,
                         uint64_t *sequence_queued, uint64_t user_data)
{
	struct zil_crtc_queue_sequence args = {
	        .crtc_id = crtc_id,
	        .flags = flags,
	        .sequence = sequence,
	        .user_data = user_data,
	};
	int ret = zilIoctl(fd, ZIL_IOCTL_CRTC_QUEUE_SEQUENCE, &args);

	if (ret == 0 && sequence_queued)
		*sequence_queued = args.sequence;
	return ret;
}
