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

/* fd moved to the lowest free number at or above the floor (close on exec),
 * the original closed; fd itself when the host refuses that (for example
 * a descriptor limit below the floor). errno stays as it was. */
int above_descriptor_floor(int fd);

} // namespace Orvane::Host

#endif
