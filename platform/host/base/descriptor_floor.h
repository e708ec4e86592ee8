/*
 * The host platform's own descriptors live above a floor, away from the
 * low numbers that clients use and hand around by number (the exported
 * buffer's descriptor among them), so that a client closing a low number
 * it believes its own does not close one of the platform's.
 */
#ifndef ORVANE_HOST_DESCRIPTOR_FLOOR_H
#define ORVANE_HOST_DESCRIPTOR_FLOOR_H

namespace Orvane::Host
{

constexpr int descriptor_floor = 100;

/* The number that buffer sharing hands out and that importers close as a
 * matter of course: never one of the platform's, whatever the limit. */
constexpr int shared_descriptor = 44;

/* fd moved to the lowest free number at or above the floor (close on exec),
 * the original closed; fd itself when the host refuses that (for example
 * a descriptor limit below the floor), unless fd is the shared number:
 * that one moves to any other free number, and when there is none it is
 * closed and the answer is -1 with errno EMFILE. Otherwise errno stays as
 * it was. */
int above_descriptor_floor(int fd);

} // namespace Orvane::Host

#endif
