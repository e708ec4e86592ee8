/*
 * Host dataspaces: a memory file descriptor (pages populated on first
 * touch) and its size. The region map attaches them with mmap; the GPU
 * service hands them out as VRAM and information blocks. The host's own
 * accesses (the simulated GPU's, clearing a range) go through one view of
 * the whole file, mapped on first use and kept while the object lives.
 */
#ifndef ORVANE_HOST_DATASPACE_OBJECT_H
#define ORVANE_HOST_DATASPACE_OBJECT_H

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "host/base/own_descriptor.h"
#include "orvane/capability.h"
#include "orvane/dataspace.h"

namespace Orvane::Host
{

class Dataspace_object : public Capability_object
{
	Own_descriptor _fd;
	std::size_t _size;
	std::mutex _view_mutex{};
	std::uint8_t *_view{nullptr};

public:
	/* Takes ownership of fd. */
	Dataspace_object(int fd, std::size_t size) : _fd(fd), _size(size) {}
	~Dataspace_object() override;

	Dataspace_object(Dataspace_object const &) = delete;
	Dataspace_object &operator=(Dataspace_object const &) = delete;

	/* The memory file's descriptor while its number still names it,
	 * else -1 with errno EBADF: nothing is mapped or changed through a
	 * number that a client's file took. */
	int fd() const { return _fd.checked(); }
	std::size_t size() const { return _size; }

	/* The host's writable view of the whole dataspace, or null when the
	 * host refuses the mapping. Thread safe. */
	std::uint8_t *view();
};

/* A new zero-filled dataspace of size bytes (rounded up to 4096);
 * raises Orvane::Out_of_ram when the host refuses the memory, and
 * Orvane::Errno_failure with EMFILE (or ENFILE) when the process (or the
 * host) has no descriptor left for its memory file. */
Dataspace_capability alloc_dataspace(std::size_t size, char const *name = "orvane-ds");

/* The dataspace object behind a capability, or null. */
Dataspace_object *dataspace_object(Native_capability const &cap);

} // namespace Orvane::Host

#endif
