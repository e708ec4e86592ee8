/*
 * Zil::Buffer: a buffer object as clients see it by handle, a page-granular
 * range of a VRAM chunk of the main session.
 *
 * Handles come from one process-wide counter (first buffer 1) and are never
 * reused. They travel as 32 bits: once the largest 32-bit handle was handed
 * out, no buffer gets a handle any more (buffer_handle_left). A buffer has
 * at most one CPU mapping, which covers all of it; its local address is 0
 * while there is none. It knows the contexts that hold a record of it
 * (backend/buffer_holder.h). Callers hold the backend lock.
 */
#ifndef ZIL_BACKEND_BUFFER_H
#define ZIL_BACKEND_BUFFER_H

#include <cstdint>

#include "buffer_holder.h"
#include "vram.h"
#include "orvane/env.h"
#include "orvane/framework/id_space.h"

namespace Zil
{

struct Buffer {
	/* the described members, in their order */
	Orvane::Env &env;
	Orvane::Id_space<Buffer>::Element elem;
	Gpu::Vram_allocation vram;
	std::uint64_t local_addr{0};

	/* additions: the contexts holding a record of it, by context id, and
	 * whether its memory may have been written (it was mapped for the CPU
	 * or known to a context), so that its range must be cleared before
	 * it is handed out again */
	Buffer_holder::Set holders{};
	bool written{false};

	/* The next handle of the process; raises Handles_spent when the
	 * largest 32-bit handle was handed out already. */
	static std::uint64_t _new_id();

	/* Registers the buffer under a new handle; Conflicting_id when the
	 * counter wrapped onto a live handle. */
	Buffer(Orvane::Env &env, Orvane::Id_space<Buffer> &space, Gpu::Vram_allocation const &vram);

	Buffer(Buffer const &) = delete;
	Buffer &operator=(Buffer const &) = delete;

	std::uint64_t id() const { return elem.id().value; }

	/* Attaches the whole buffer for the CPU unless it is mapped already;
	 * true when it has a CPU mapping afterwards. */
	bool mmap(Orvane::Env &env);

	/* Detaches the CPU mapping, if any. */
	void unmap();
};

/* Raised by Buffer::_new_id when no 32-bit handle is left. */
struct Handles_spent {
};

/* Whether a new buffer can still get a handle that a client can tell. */
bool buffer_handle_left();

/* Test seam: the handle that the next buffer of the process gets. */
void set_next_buffer_handle(std::uint64_t handle);

} // namespace Zil

#endif
