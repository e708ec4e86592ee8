/*
 * Buffer objects: handle numbering and the CPU mapping of one buffer.
 */
#include "buffer.h"

#include "orvane/log.h"
#include "orvane/region_map.h"

namespace Zil
{

namespace
{

/* the last handle handed out; the backend lock serialises every creation */
std::uint64_t last_handle = 0;

} // namespace

bool buffer_handle_left()
{
	// The counter is 64 bits wide, so it can rest at the limit: at 0xfffffffe one more handle,
	// 0xffffffff, is given, and after that this stays false.
	return last_handle < UINT32_MAX;
}

void set_next_buffer_handle(std::uint64_t handle)
{
	// _new_id increments before it returns, so 10 stores 9 and the next buffer gets 10. A handle
	// of 0 wraps to the largest 64-bit value, which leaves no handle at all.
	last_handle = handle - 1;
}

std::uint64_t Buffer::_new_id()
{
	if (!buffer_handle_left())
		throw Handles_spent();
	return ++last_handle;
}

Buffer::Buffer(Orvane::Env &env, Orvane::Id_space<Buffer> &space, Gpu::Vram_allocation const &vram)
    : env(env), elem(*this, space, Orvane::Id_space<Buffer>::Id{_new_id()}), vram(vram)
{
}

bool Buffer::mmap(Orvane::Env &env)
{
	if (local_addr)
		return true;

	Orvane::Region_map::Attr const attr{
	        .size = vram.size,
	        .offset = vram.offset,
	        .use_at = false,
	        .at = 0,
	        .executable = false,
	        .writeable = true,
	};
	Orvane::Region_map::Attach_result const result =
	        env.rm().attach(Orvane::static_cap_cast<Orvane::Dataspace>(vram.cap), attr);
	if (!result.ok) {
		Orvane::error("Zil::Buffer::mmap failed");
		return false;
	}
	local_addr = result.start;
	// Stays set after unmap, since _release_buffer passes it on when it frees the range.
	written = true;
	return true;
}

void Buffer::unmap()
{
	if (!local_addr)
		return;
	env.rm().detach(local_addr);
	// Zero makes a second unmap return early and lets a later mmap attach afresh.
	local_addr = 0;
}

} // namespace Zil
