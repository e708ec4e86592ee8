/*
 * Gpu::Connection on the host: its implementation is the Host_session
 * itself. Destroying the connection ends its session.
 */
#include "orvane/framework/attached_dataspace.h"
#include "orvane/gpu_session.h"
#include "host/gpu/gpu_host_session.h"

namespace Gpu
{

namespace
{

// Passes the calls of a GPU client on to one shared Host_session, which a connection either opens
// itself or is handed ready-made. Both constructors can attach the session's information block, so
// info() reads it in place without a session call. No lock is taken here; quota, ids and
// completion are handled behind _impl.
constexpr std::uint64_t initial_caps = 32;

} // namespace

struct Connection::Attached_info {
	Orvane::Attached_dataspace ds;

	Attached_info(Orvane::Region_map &rm, Orvane::Dataspace_capability cap) : ds(rm, cap) {}
};

Connection::Connection(Orvane::Env &env, std::size_t ram_quota, char const *label)
    : _env(env), _impl(Host_session::open(label ? label : "", ram_quota, initial_caps, -1))
{
	try {
		_info = std::make_unique<Attached_info>(_env.rm(), _impl->info_dataspace());
	} catch (...) {
		// ~Connection does not run when a constructor throws, so the session is closed here and
		// its quota goes back to the budget.
		_impl->close();
		throw;
	}
}

Connection::Connection(Orvane::Env &env, std::shared_ptr<Impl> session, bool attach_info)
    : _env(env), _impl(std::move(session))
{
	if (!attach_info)
		return;
	try {
		_info = std::make_unique<Attached_info>(_env.rm(), _impl->info_dataspace());
	} catch (...) {
		// Closing ends the session that was passed in, for its other holders as well.
		_impl->close();
		throw;
	}
}

Connection::~Connection()
{
	_info.reset();
	_impl->close();
}

void Connection::upgrade(Orvane::Ram_quota ram, Orvane::Cap_quota caps)
{
	_impl->upgrade(ram.value, caps.value);
}

Info const *Connection::info() const
{
	// Null when the connection was built with attach_info false; otherwise the pointer is good
	// only while the connection lives.
	return _info ? _info->ds.local_addr<Info const>() : nullptr;
}

Orvane::Dataspace_capability Connection::info_dataspace()
{
	return _impl->info_dataspace();
}

Sequence_number Connection::execute(Vram_id id, std::uint64_t offset)
{
	return _impl->execute(id, offset);
}

bool Connection::complete(Sequence_number seqno)
{
	return _impl->complete(seqno);
}

Vram_capability Connection::alloc_vram(Vram_id id, std::size_t size)
{
	return _impl->alloc_vram(id, size);
}

void Connection::free_vram(Vram_id id)
{
	_impl->free_vram(id);
}

Vram_capability Connection::export_vram(Vram_id id)
{
	return _impl->export_vram(id);
}

void Connection::import_vram(Vram_capability cap, Vram_id id)
{
	_impl->import_vram(cap, id);
}

bool Connection::map_gpu(Vram_id id, std::size_t size, std::uint64_t offset, Virtual_address va)
{
	return _impl->map_gpu(id, size, offset, va);
}

void Connection::unmap_gpu(Vram_id id, std::uint64_t offset, Virtual_address va)
{
	_impl->unmap_gpu(id, offset, va);
}

} // namespace Gpu
