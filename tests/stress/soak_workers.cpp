/*
 * The soak tests' workers.
 */
#include "soak_workers.h"

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "zil_backend.h"
#include "zil_i915.h"
#include "zil_ioctl.h"

namespace Zil::Soak
{

namespace
{

/* A value of its own for each thread and round. */
std::uint32_t round_value(unsigned index, std::uint32_t round)
{
	// The index takes the top 8 bits and the round the low 24: index 2, round 5 gives 0x02000005.
	// Values stay distinct for indexes below 256 and until the round passes 2^24.
	return std::uint32_t(index) << 24 | (round & 0xffffffu);
}

std::uint32_t colour_of(unsigned index, std::uint32_t round)
{
	// Multiplying by an odd number and folding the high bits in are both reversible on 32 bits, so
	// different round values give different colours.
	std::uint32_t x = round_value(index, round) * 0x9e3779b9u;
	return x ^ (x >> 15);
}

std::uint32_t pattern(std::uint32_t seed, std::size_t i)
{
	// The odd factor makes every dword of a buffer differ from the others, so moved data shows up
	// as well as overwritten data. Dword 0 holds the seed itself.
	return seed ^ (std::uint32_t(i) * 0x85ebca6bu);
}

} // namespace

/* --- Client ---------------------------------------------------------- */

Mapped Client::create(std::uint64_t size)
{
	zil_i915_gem_create create{size, 0, 0};
	if (_tally.call(ZIL_IOCTL_I915_GEM_CREATE, &create) != 0)
		return {};
	zil_i915_gem_mmap mmap{};
	mmap.handle = create.handle;
	// From here on the size is the one the request left in the structure, which callers must use
	// in place of the one they asked for.
	mmap.size = create.size;
	if (_tally.call(ZIL_IOCTL_I915_GEM_MMAP, &mmap) != 0) {
		// With no mapping, release skips the unmap and just closes the handle, queueing it for
		// _give_back if that fails too.
		Mapped unmapped{create.handle, nullptr, 0};
		release(unmapped);
		return {};
	}
	return {create.handle,
	        reinterpret_cast<std::uint32_t *>(static_cast<std::uintptr_t>(mmap.addr_ptr)),
	        create.size};
}

void Client::release(Mapped &buffer)
{
	if (buffer.words)
		_tally.unmap(buffer.words, buffer.size);
	zil_gem_close close{buffer.handle, 0};
	if (buffer.handle && _tally.call(ZIL_IOCTL_GEM_CLOSE, &close) != 0)
		_unclosed.push_back(buffer.handle);
	// Reset even when the close failed: the handle then lives on only in _unclosed, and the
	// worker's slot is free for a new buffer.
	buffer = Mapped{};
}

std::uint32_t Client::context_create()
{
	zil_i915_gem_context_create create{};
	if (_tally.call(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &create) != 0)
		return 0;
	return create.ctx_id;
}

// A ctx of 0 means none and makes no request. The caller's variable is zeroed either way, so a
// failed destroy is retried only from _undestroyed.
void Client::context_destroy(std::uint32_t &ctx)
{
	zil_i915_gem_context_destroy destroy{ctx, 0};
	if (ctx && _tally.call(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy) != 0)
		_undestroyed.push_back(ctx);
	ctx = 0;
}

void Client::_give_back()
{
	/* a request that failed may still have released its object: the
	 * second attempt then fails with EINVAL, and the test's count of
	 * buffers and sessions shows what was really left */
	for (std::uint32_t handle : _unclosed) {
		zil_gem_close close{handle, 0};
		// The result is not looked at here, but the tally counts a second failure like any other.
		// Workers call this from finish, after the run, when the fault sweep has already reset its
		// faults.
		_tally.call(ZIL_IOCTL_GEM_CLOSE, &close);
	}
	for (std::uint32_t ctx : _undestroyed) {
		zil_i915_gem_context_destroy destroy{ctx, 0};
		_tally.call(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy);
	}
	_unclosed.clear();
	_undestroyed.clear();
}

bool Client::execute(std::uint32_t ctx, std::vector<std::uint32_t> const &handles)
{
	std::vector<zil_i915_gem_exec_object2> objects(handles.size());
	for (std::size_t i = 0; i < handles.size(); i++) {
		objects[i].handle = handles[i];
		// Batches carry absolute addresses from gpu_address and no relocations are supplied, so
		// each object must name that same address. Callers list the batch last, where execbuffer2
		// expects it by default.
		objects[i].offset = gpu_address(handles[i]);
	}
	zil_i915_gem_execbuffer2 exec{};
	exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(objects.data());
	exec.buffer_count = std::uint32_t(objects.size());
	exec.flags = ZIL_I915_EXEC_NO_RELOC;
	exec.rsvd1 = ctx;
	return _tally.call(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec) == 0;
}

std::uint32_t Client::share(std::uint32_t handle, int *fd)
{
	zil_prime_handle prime{};
	prime.handle = handle;
	if (_tally.call(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &prime) != 0)
		return 0;
	zil_prime_handle back{};
	back.fd = prime.fd;
	if (_tally.call(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &back) != 0)
		return 0;
	// Handed out only when both directions succeeded; on failure the caller's fd keeps its value
	// and the result is 0.
	if (fd)
		*fd = prime.fd;
	return back.handle;
}

bool Client::check(char const *what, std::uint32_t const *at, std::size_t count,
                   std::uint32_t expected)
{
	// The full count is added up front, although the loop stops at the first bad dword so that one
	// damaged range adds a single mismatch.
	_tally.dwords_checked += count;
	for (std::size_t i = 0; i < count; i++)
		if (at[i] != expected) {
			char text[160];
			std::snprintf(text, sizeof(text), "%s: dword %zu is 0x%08x, not 0x%08x",
			              what, i, at[i], expected);
			_tally.mismatch(text);
			return false;
		}
	return true;
}

/* --- Batch_writer ---------------------------------------------------- */

void Batch_writer::_address(std::uint64_t address)
{
	// Low half first, as the commands expect a 64-bit address.
	_at[_n++] = std::uint32_t(address);
	_at[_n++] = std::uint32_t(address >> 32);
}

Batch_writer &Batch_writer::fill(std::uint64_t address, std::uint32_t pitch, std::uint32_t w,
                                 std::uint32_t h, std::uint32_t colour)
{
	// The low bits hold the command's length less two: seven dwords are written here, hence 5. In
	// store it is four dwords and 2.
	_at[_n++] = 0x54300005; /* XY_COLOR_BLT */
	_at[_n++] = 3u << 24 | 0xF0u << 16 | pitch;
	_at[_n++] = 0;
	// The rectangle starts at 0,0, so height and width form its far corner: 64 by 64 gives
	// 0x00400040.
	_at[_n++] = h << 16 | w;
	_address(address);
	_at[_n++] = colour;
	return *this;
}

Batch_writer &Batch_writer::store(std::uint64_t address, std::uint32_t value)
{
	_at[_n++] = 0x10000002; /* MI_STORE_DATA_IMM */
	_address(address);
	_at[_n++] = value;
	return *this;
}

void Batch_writer::end()
{
	_at[_n++] = 0x05000000; /* MI_BATCH_BUFFER_END */
}

/* --- Buffer_worker --------------------------------------------------- */

Buffer_worker::Buffer_worker(Tally &tally, unsigned index, unsigned kept)
    : Client(tally), _index(index), _held(kept)
{
}

void Buffer_worker::_verify_and_release(Held &held)
{
	std::size_t const count = held.buffer.size / 4;
	_tally.dwords_checked += count;
	for (std::size_t i = 0; i < count; i++)
		if (held.buffer.words[i] != pattern(held.seed, i)) {
			_tally.mismatch("buffer " + std::to_string(held.buffer.handle) + " dword " +
			                std::to_string(i) + " changed");
			// One report per buffer is enough; it is released whether or not it was intact.
			break;
		}
	release(held.buffer);
	held = Held{};
}

void Buffer_worker::run(std::atomic<bool> const &stop)
{
	for (std::uint32_t round = 0; !stop.load(std::memory_order_relaxed); round++) {
		// The slots form a ring, so a buffer stays open while the others are replaced and is
		// verified only when its slot comes round again.
		Held &held = _held[round % _held.size()];
		if (held.buffer)
			_verify_and_release(held);
		// Sizes run from 1 to 16 pages: index 2, round 3 gives 23 % 16 = 7, so 8 pages or 32768
		// bytes. As 7 and 16 share no factor, sixteen successive rounds use every size.
		std::uint64_t const size = 4096u * (1 + (round * 7 + _index) % 16);
		held.buffer = create(size);
		if (!held.buffer)
			continue;
		// A larger buffer is accepted, and the pattern then covers all of it.
		if (held.buffer.size < size)
			_tally.mismatch("buffer of " + std::to_string(held.buffer.size) +
			                " bytes for " + std::to_string(size));
		held.seed = round_value(_index, round) ^ (held.buffer.handle * 0x9e3779b9u);
		for (std::size_t i = 0; i < held.buffer.size / 4; i++)
			held.buffer.words[i] = pattern(held.seed, i);
	}
}

void Buffer_worker::finish()
{
	for (Held &held : _held)
		if (held.buffer)
			_verify_and_release(held);
	// Comes last, since the releases above may have queued handles whose close failed.
	_give_back();
}

/* --- Exec_worker ----------------------------------------------------- */

Exec_worker::Exec_worker(Tally &tally, unsigned index, Mapped const &shared)
    : Client(tally), _index(index), _shared(shared)
{
}

bool Exec_worker::_ready()
{
	// Makes only what is missing, so objects obtained in an earlier round survive when a later
	// creation fails, and the next round tries the rest again.
	if (!_ctx)
		_ctx = context_create();
	if (!_target)
		_target = create(width * height * 4);
	if (!_marker)
		_marker = create(4096);
	if (!_batch)
		_batch = create(4096);
	return _ctx && _target && _marker && _batch;
}

void Exec_worker::run(std::atomic<bool> const &stop)
{
	// Starting at 1 keeps the value nonzero even for index 0, so a store that never happened
	// cannot pass for one in the zeroed shared buffer.
	for (std::uint32_t round = 1; !stop.load(std::memory_order_relaxed); round++) {
		if (!_ready())
			continue;
		std::uint32_t const value = round_value(_index, round);
		std::uint32_t const colour = colour_of(_index, round);
		// The 4096-byte marker buffer holds 1024 dwords: round 1025 reuses dword 1.
		std::uint32_t const marker = round % 1024;
		Batch_writer(_batch)
		        .fill(gpu_address(_target.handle), width * 4, width, height, colour)
		        .store(gpu_address(_marker.handle) + 4 * marker, value)
		        .store(gpu_address(_shared.handle) + 4 * _index, value)
		        .end();
		if (!execute(_ctx, {_target.handle, _marker.handle, _shared.handle, _batch.handle}))
			continue;
		// The checks read at once, without a wait, so they rely on the work being complete when
		// the request returns. A failed request skips them, as old contents would look like
		// damage.
		check("fill", _target.words, width * height, colour);
		check("marker", _marker.words + marker, 1, value);
		// Each worker stores only to the dword of its own index, so others using the shared buffer
		// do not disturb this check.
		check("shared marker", _shared.words + _index, 1, value);
	}
}

void Exec_worker::finish()
{
	context_destroy(_ctx);
	release(_target);
	release(_marker);
	release(_batch);
	_give_back();
}

/* --- Context_churn --------------------------------------------------- */

Context_churn::Context_churn(Tally &tally, unsigned index, Mapped const &shared)
    : Client(tally), _index(index), _shared(shared)
{
}

void Context_churn::run(std::atomic<bool> const &stop)
{
	for (std::uint32_t round = 1; !stop.load(std::memory_order_relaxed); round++) {
		// The batch is kept across rounds and created again only while there is none; the context
		// is new each round.
		if (!_batch && !(_batch = create(4096)))
			continue;
		std::uint32_t ctx = context_create();
		if (!ctx)
			continue;
		std::uint32_t const value = round_value(_index, round);
		Batch_writer(_batch).store(gpu_address(_shared.handle) + 4 * _index, value).end();
		if (execute(ctx, {_shared.handle, _batch.handle}))
			check("shared marker of a new context", _shared.words + _index, 1, value);
		// Reached whether or not the execution succeeded, so a failed request does not leave the
		// context behind.
		context_destroy(ctx);
	}
}

void Context_churn::finish()
{
	release(_batch);
	_give_back();
}

/* --- Sharer ---------------------------------------------------------- */

Sharer::Sharer(Tally &tally, unsigned index, Mapped const &shared)
    : Client(tally), _index(index), _shared(shared)
{
}

void Sharer::_share_own(std::uint32_t round)
{
	std::uint32_t const pitch = 256;
	Mapped own = create(4096u * (1 + round % 4));
	if (!own)
		return;
	std::uint32_t const handle = share(own.handle);
	// A handle of 0 is a failed request the tally already counted; only a different nonzero handle
	// is a mismatch, since importing one's own export must give the same handle.
	if (handle && handle != own.handle)
		_tally.mismatch("PRIME gave handle " + std::to_string(handle) + " for " +
		                std::to_string(own.handle));
	if (handle == own.handle) {
		std::uint32_t const colour = colour_of(_index, round);
		// The rows cover the whole buffer: round 5 makes 2 pages, 8192 / 256 = 32 rows of 64
		// pixels, which are the 2048 dwords checked below.
		std::uint32_t const rows = std::uint32_t(own.size / pitch);
		Batch_writer(_batch)
		        .fill(gpu_address(handle), pitch, pitch / 4, rows, colour)
		        .end();
		if (execute(_ctx, {handle, _batch.handle}))
			check("fill of a shared buffer", own.words, own.size / 4, colour);
	}
	release(own);
}

void Sharer::run(std::atomic<bool> const &stop)
{
	for (std::uint32_t round = 1; !stop.load(std::memory_order_relaxed); round++) {
		if (!_ctx && !(_ctx = context_create()))
			continue;
		if (!_batch && !(_batch = create(4096)))
			continue;
		int fd = -1;
		std::uint32_t const handle = share(_shared.handle, &fd);
		if (!handle)
			continue;
		if (handle != _shared.handle) {
			_tally.mismatch("PRIME gave handle " + std::to_string(handle) + " for " +
			                std::to_string(_shared.handle));
			continue;
		}
		// Seeking to the end yields the size of the exported buffer. This call bypasses the tally,
		// so it is not counted as a request.
		if (zil_lseek(fd, 0, SEEK_END) != int(_shared.size))
			_tally.mismatch("the exported buffer's size is not its own");
		std::uint32_t const value = round_value(_index, round);
		Batch_writer(_batch).store(gpu_address(handle) + 4 * _index, value).end();
		if (execute(_ctx, {handle, _batch.handle}))
			check("shared marker through PRIME", _shared.words + _index, 1, value);
		// Runs after the check above because it writes its own commands over the same batch.
		_share_own(round);
	}
}

void Sharer::finish()
{
	context_destroy(_ctx);
	release(_batch);
	_give_back();
}

/* --- Ballast_worker ------------------------------------------------- */

Ballast_worker::Ballast_worker(Tally &tally, std::vector<Mapped> &ballast, std::size_t most,
                               std::function<bool()> enough)
    : Client(tally), _ballast(ballast), _most(most), _enough(std::move(enough))
{
}

void Ballast_worker::run(std::atomic<bool> const &stop)
{
	// Only successful creations count towards the limit; a failed one is tried again until enough
	// faults were seen or the run stops.
	for (std::size_t made = 0;
	     made < _most && !_enough() && !stop.load(std::memory_order_relaxed);) {
		Mapped buffer = create(size);
		if (!buffer)
			continue;
		// Marks just the first and last dword with the handle, the two places release_all
		// compares.
		buffer.words[0] = buffer.words[buffer.size / 4 - 1] = buffer.handle;
		_ballast.push_back(buffer);
		made++;
	}
}

void Ballast_worker::finish()
{
	// The ballast itself is left alone, since it must outlive this crew; only handles whose close
	// failed are retried.
	_give_back();
}

void Ballast_worker::release_all(Tally &tally, std::vector<Mapped> &ballast)
{
	Client client(tally);
	for (Mapped &buffer : ballast) {
		client.check("ballast", buffer.words, 1, buffer.handle);
		client.check("ballast", buffer.words + buffer.size / 4 - 1, 1, buffer.handle);
		client.release(buffer);
	}
	ballast.clear();
}

} // namespace Zil::Soak
