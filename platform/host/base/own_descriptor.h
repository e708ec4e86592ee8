/*
 * A descriptor of the platform's own, known by the open file it names and
 * not by its number alone: a client may close the number behind the
 * platform's back and get it again for a file of its own (by open or
 * dup2). Before the platform writes to, maps, closes or walks from such a
 * number, it asks whether the number still names its file; a number that
 * no longer does is left alone (never closed, never written).
 */
#ifndef ORVANE_HOST_OWN_DESCRIPTOR_H
#define ORVANE_HOST_OWN_DESCRIPTOR_H

#include <sys/types.h>

namespace Orvane::Host
{

class Own_descriptor
{
	int _fd = -1;
	dev_t _dev = 0;
	ino_t _ino = 0;

public:
	Own_descriptor() = default;

	/* Keeps fd (-1: none) with the file it names now. */
	explicit Own_descriptor(int fd);

	/* The number, whatever it names now; -1 for none. */
	int number() const { return _fd; }

	/* Whether the number still names the file it was kept for. errno
	 * stays as it was. */
	bool own() const;

	/* The number while it is the platform's own, else -1 with errno
	 * EBADF. */
	int checked() const;

	/* Closes the number if it is still the platform's own; forgets it
	 * either way. */
	void close();
};

} // namespace Orvane::Host

#endif
