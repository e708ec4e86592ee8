/*
 * Zil::Context: importing buffers and chunks, GPU mappings, and releasing
 * the context's records.
 */
#include "context.h"

#include "utils.h"
#include "orvane/libc.h"
#include "orvane/log.h"

namespace Zil
{

// _gpu binds to the connection before the shared pointer is moved into _gpu_held. Members
// initialise in declaration order, so _gpu_held must stay declared after _gpu.
Context::Context(std::shared_ptr<Gpu::Connection> gpu, Gpu::Connection &gpu_main,
                 Orvane::Allocator &alloc, Orvane::Id_space<Zil::Buffer> &buffers,
                 Gpu::Info const *gpu_info, int fd, Descriptor_identity fd_identity,
                 Orvane::Id_space<Context> &space)
    : _gpu(*gpu), _gpu_main(gpu_main), _alloc(alloc), _zil_buffer_space(buffers),
      _gpu_info(gpu_info), _fd(fd), _elem(*this, space), _gpu_held(std::move(gpu)),
      _fd_identity(fd_identity)
{
}

Context::~Context()
{
	/* a number closed behind the library's back may be another file's now */
	if (_descriptor_own())
		orvane_libc_close(_fd);
}

bool Context::_descriptor_own() const
{
	std::uint64_t device = 0, inode = 0;
	return orvane_libc_fidentity(_fd, &device, &inode) == 0 && device == _fd_identity.device &&
	       inode == _fd_identity.inode;
}

Context *Context::find(Orvane::Id_space<Context> &contexts, std::uint64_t id)
{
	return contexts.find<Context>({id});
}

Context::Buffer *Context::_lookup(std::uint64_t handle)
{
	return _buffer_space.with_mutex([&] { return _index.find(handle); });
}

// Buffers in the same chunk share one import. If a later step raises, the import stays recorded
// and the next attempt goes on from it.
void Context::_import_buffer(std::uint64_t handle, Zil::Buffer &buffer)
{
	Gpu::Vram_id const id = buffer.vram.id;
	if (!_vram_space.exists(id)) {
		Gpu::Vram_capability const cap =
		        with_main_quota(_gpu_main, [&] { return _gpu_main.export_vram(id); });
		_import_vram(cap, id);
	}
	// Makes room before the record exists, so that a failure here leaves no record that is
	// registered but not indexed.
	_buffer_space.with_mutex([&] { _index.reserve(); });
	Buffer &record = *Orvane::create<Buffer>(_alloc, *this, buffer, _buffer_space, handle);
	_buffer_space.with_mutex([&] { _index.insert(record); });
}

Context::Buffer *Context::_lookup_or_import(std::uint64_t handle)
{
	if (Buffer *buffer = _lookup(handle))
		return buffer;

	Zil::Buffer *const known = _zil_buffer_space.find<Zil::Buffer>({handle});
	if (!known)
		return nullptr;
	_import_buffer(handle, *known);
	return _lookup(handle);
}

void Context::_import_vram(Gpu::Vram_capability const &cap, Gpu::Vram_id id)
{
	_gpu_op([&] { _gpu.import_vram(cap, id); });
	try {
		Orvane::create<Vram_map>(_alloc, _vram_space, id);
	} catch (...) {
		/* without its record the import could never be made again */
		try {
			// A failure of this call is swallowed, so that the caller gets the exception that kept
			// the record from being created.
			_gpu.free_vram(id);
		} catch (...) {
		}
		throw;
	}
}

void Context::_map_buffer_gpu(Buffer &buffer, Gpu::Virtual_address address)
{
	_gpu_op([&] {
		_gpu.map_gpu(buffer.vram.id, buffer.vram.size, buffer.vram.offset,
		             Utils::limit_to_48bit(address));
	});
	// Reached only when the session call succeeded. The address is kept as given, and both mapping
	// and unmapping limit it to 48 bits, so they name the same place.
	buffer.gpu_vaddr = address;
	buffer.mapped = true;
}

void Context::_unmap_buffer_gpu(Buffer &buffer)
{
	_gpu.unmap_gpu(buffer.vram.id, buffer.vram.offset, Utils::limit_to_48bit(buffer.gpu_vaddr));
	buffer.mapped = false;
}

// Only Invalid_state is absorbed. Another exception leaves before the removal, with the record
// still indexed and marked as mapped.
void Context::_free_buffer(Buffer &buffer)
{
	if (buffer.mapped) {
		try {
			_unmap_buffer_gpu(buffer);
		} catch (Gpu::Session::Invalid_state) {
			/* nothing mapped there any more */
		}
	}
	/* leaving the records drops the capability reference */
	_buffer_space.with_mutex([&] { _index.remove(buffer); });
	Orvane::destroy(_alloc, &buffer);
}

void Context::_unmap_buffer(Buffer &buffer)
{
	if (buffer.mapped)
		_unmap_buffer_gpu(buffer);
}

// Pushes at the head. busy_pprev holds the address of the pointer that leads to the record, so it
// can be unlinked without a walk: with A listed, marking B makes A's busy_pprev point at B's
// busy_next, and B's at _busy.
void Context::_mark_busy(Buffer &buffer)
{
	buffer.busy = true;
	// Already listed; linking it a second time would corrupt the list.
	if (buffer.busy_pprev)
		return;
	buffer.busy_next = _busy;
	if (_busy)
		_busy->busy_pprev = &buffer.busy_next;
	buffer.busy_pprev = &_busy;
	_busy = &buffer;
}

void Context::_release_imports()
{
	Vram_map *map = nullptr;
	// The callback only notes an element, which is destroyed after the walk has returned. Each
	// round takes one out, so the loop ends when the dictionary is empty.
	while (_vram_space.with_any_element([&](Vram_map &m) { map = &m; })) {
		try {
			_gpu.free_vram(map->id);
		} catch (Orvane::Exception const &) {
			/* the session drops its imports when it ends in any case */
		}
		Orvane::destroy(_alloc, map);
	}
}

// Records go before imports, because unmapping a buffer names its chunk's VRAM id in this session.
void Context::_release()
{
	Buffer *buffer = nullptr;
	while (_buffer_space.apply_any<Buffer>([&](Buffer &b) { buffer = &b; }))
		_free_buffer(*buffer);
	_release_imports();
}

void Context::_release_at_teardown()
{
	_release_imports();
	Buffer *buffer = nullptr;
	while (_buffer_space.apply_any<Buffer>([&](Buffer &b) { buffer = &b; })) {
		// The index must forget the record before its memory goes, or it would keep a dangling
		// pointer.
		_buffer_space.with_mutex([&] { _index.remove(*buffer); });
		Orvane::destroy(_alloc, buffer);
	}
}

} // namespace Zil
