/*
 * orvane_ioctl over untrusted request codes and records: each input is a
 * sequence of up to max_steps steps against a backend object made afresh
 * for the input.
 *
 * A step starts with a selector byte:
 *   0xe0-0xff  a call of another entry point (see below);
 *   bit 4 set  a request code of 4 input bytes, whatever it holds;
 *   otherwise  a request code that the backend serves, by index.
 * The record follows: as large as the one the backend reads for the code's
 * request number, or as the code's size field says where that is more,
 * in a heap block of exactly that size, filled from the input.
 *
 * Addresses in records point to buffers of the step's own, never to where
 * the input says: counts that come with them are cut to what was made.
 * Buffer handles count on across backend objects, so a handle n of the
 * input names the n-th buffer that this input created, where there is one.
 * Buffers that the backend created and mapped are remembered, so that later
 * steps can write batches into them and unmap them.
 *
 * Every request must answer 0, or -1 with an errno that is set and asks for
 * no repetition. With ZIL_FUZZ_TRACE set, each request and its result are
 * printed.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/ioctl_records.h"
#include "host/testing/test_gpu.h"
#include "host/testing/test_log.h"
#include "zil_backend.h"

namespace
{

constexpr unsigned max_steps = 48;
constexpr std::uint32_t max_exec_objects = 16;
constexpr std::uint32_t max_query_items = 4;
constexpr std::uint32_t max_syncobj_handles = 16;
constexpr std::size_t max_copy = 512;

/* The backend's buffer sharing descriptor number. */
constexpr int prime_fd = 44;

/* A heap block of exactly 'size' bytes (ASan sees every byte past it). */
class Block
{
	std::uint8_t *_bytes;
	std::size_t _size;

public:
	explicit Block(std::size_t size)
	    : _bytes(static_cast<std::uint8_t *>(std::calloc(size ? size : 1, 1))), _size(size)
	{
		if (!_bytes)
			Fuzz::fail("out of memory");
	}
	~Block() { std::free(_bytes); }
	Block(Block const &) = delete;
	Block &operator=(Block const &) = delete;

	std::uint8_t *bytes() const { return _bytes; }
	std::size_t size() const { return _size; }
	std::uint64_t address() const { return reinterpret_cast<std::uintptr_t>(_bytes); }
};

/* A buffer that the backend created, and its CPU mapping once it made one. */
struct Known_buffer {
	std::uint64_t size;
	std::uint8_t *cpu = nullptr;
};

class Steps
{
	Fuzz::Input &_in;
	std::map<std::uint32_t, Known_buffer> _buffers{};
	std::vector<std::uint32_t> _created{}; /* handles, in creation order */
	std::uint64_t _requested_size = 0;     /* of the step's GEM_CREATE */
	std::vector<Block *> _step_blocks{};

	/* a block that lives until the end of the step */
	Block &_block(std::size_t size)
	{
		_step_blocks.push_back(new Block(size));
		return *_step_blocks.back();
	}

	void _end_step()
	{
		for (Block *b : _step_blocks)
			delete b;
		_step_blocks.clear();
	}

	Known_buffer *_pick_mapped()
	{
		std::vector<Known_buffer *> mapped;
		for (auto &[handle, buffer] : _buffers)
			if (buffer.cpu)
				mapped.push_back(&buffer);
		if (mapped.empty())
			return nullptr;
		return mapped[_in.below(std::uint32_t(mapped.size()))];
	}

	void _handle(std::uint32_t &handle)
	{
		if (handle && handle <= _created.size())
			handle = _created[handle - 1];
	}

	/* the record of a served request number, which is never smaller */
	template <typename T> T *_record(Block &record)
	{
		if (record.size() < sizeof(T))
			Fuzz::fail("a record smaller than its request reads");
		return reinterpret_cast<T *>(record.bytes());
	}

	void _fill_pointers(unsigned number, Block &record);
	void _after(unsigned number, Block &record, int result);
	void _entry_point(std::uint8_t selector);

public:
	explicit Steps(Fuzz::Input &in) : _in(in) {}
	~Steps() { _end_step(); }

	void step();
};

/* The handle field of the records that name one buffer. */
std::size_t handle_offset(unsigned number)
{
	switch (number) {
	case Fuzz::number_of(ZIL_IOCTL_GEM_CLOSE):
	case Fuzz::number_of(ZIL_IOCTL_GEM_FLINK):
	case Fuzz::number_of(ZIL_IOCTL_PRIME_HANDLE_TO_FD):
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_BUSY):
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_MMAP):
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_MADVISE):
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_SET_DOMAIN):
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_SET_TILING):
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_SET_CACHING):
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_WAIT):
		return 0;
	case Fuzz::number_of(ZIL_IOCTL_GEM_OPEN):
		return offsetof(zil_gem_open, handle);
	default:
		return SIZE_MAX;
	}
}

void Steps::_fill_pointers(unsigned number, Block &record)
{
	std::size_t const at = handle_offset(number);
	if (at != SIZE_MAX) {
		std::uint32_t handle;
		std::memcpy(&handle, record.bytes() + at, sizeof handle);
		_handle(handle);
		std::memcpy(record.bytes() + at, &handle, sizeof handle);
	}

	switch (number) {
	case Fuzz::number_of(ZIL_IOCTL_VERSION): {
		/* the name gets room of the capacity it claims, up to a limit;
		 * date and description get one byte each or none */
		auto *const v = _record<zil_version>(record);
		v->name_len %= 16;
		v->name = v->name_len & 1 ? nullptr
		                          : reinterpret_cast<char *>(_block(v->name_len).bytes());
		v->date = v->date_len & 1 ? reinterpret_cast<char *>(_block(1).bytes()) : nullptr;
		v->desc = v->desc_len & 1 ? reinterpret_cast<char *>(_block(1).bytes()) : nullptr;
		return;
	}
	case Fuzz::number_of(ZIL_IOCTL_SYNCOBJ_WAIT): {
		auto *const w = _record<zil_syncobj_wait>(record);
		w->count_handles %= max_syncobj_handles + 1;
		Block &handles = _block(w->count_handles * sizeof(std::uint32_t));
		_in.bytes(handles.bytes(), handles.size());
		w->handles = w->flags & 1 ? 0 : handles.address();
		return;
	}
	case Fuzz::number_of(ZIL_IOCTL_I915_GETPARAM): {
		auto *const g = _record<zil_i915_getparam>(record);
		g->value = g->pad & 1 ? 0 : _block(sizeof(std::int32_t)).address();
		return;
	}
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_CREATE):
		_requested_size = _record<zil_i915_gem_create>(record)->size;
		return;
	case Fuzz::number_of(ZIL_IOCTL_I915_QUERY): {
		auto *const q = _record<zil_i915_query>(record);
		q->num_items %= max_query_items + 1;
		Block &items = _block(q->num_items * sizeof(zil_i915_query_item));
		_in.bytes(items.bytes(), items.size());
		auto *const item = reinterpret_cast<zil_i915_query_item *>(items.bytes());
		for (std::uint32_t i = 0; i < q->num_items; i++) {
			/* a data block of the length the item claims, or none */
			std::int32_t const length = item[i].length;
			bool const room = length >= 0 && std::size_t(length) <= max_copy;
			item[i].data_ptr = room && !(item[i].flags & 1)
			                           ? _block(std::size_t(length)).address()
			                           : 0;
		}
		q->items_ptr = q->flags & 1 ? 0 : items.address();
		return;
	}
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_EXECBUFFER2): {
		auto *const e = _record<zil_i915_gem_execbuffer2>(record);
		e->buffer_count %= max_exec_objects + 1;
		Block &objects = _block(e->buffer_count * sizeof(zil_i915_gem_exec_object2));
		_in.bytes(objects.bytes(), objects.size());
		auto *const object = reinterpret_cast<zil_i915_gem_exec_object2 *>(objects.bytes());
		for (std::uint32_t i = 0; i < e->buffer_count; i++) {
			_handle(object[i].handle);
			object[i].relocs_ptr = 0;
		}
		e->buffers_ptr = e->DR1 & 1 ? 0 : objects.address();
		e->cliprects_ptr = 0;
		return;
	}
	}
}

void Steps::_after(unsigned number, Block &record, int result)
{
	if (result != 0)
		return;
	switch (number) {
	case Fuzz::number_of(ZIL_IOCTL_VERSION): {
		/* texts that the backend made for null addresses are ours to free */
		auto *const v = _record<zil_version>(record);
		auto const ours = [&](char *text) {
			for (Block *b : _step_blocks)
				if (reinterpret_cast<std::uint8_t *>(text) == b->bytes())
					return true;
			return false;
		};
		if (v->date && !ours(v->date))
			std::free(v->date);
		if (v->desc && !ours(v->desc))
			std::free(v->desc);
		return;
	}
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_CREATE): {
		auto *const c = _record<zil_i915_gem_create>(record);
		if (c->size == 0 || c->size % 4096 || c->size < _requested_size)
			Fuzz::fail("a buffer of fewer whole pages than requested");
		if (c->handle == 0 || _buffers.count(c->handle))
			Fuzz::fail("a buffer handle that is in use");
		_buffers[c->handle] = Known_buffer{c->size};
		_created.push_back(c->handle);
		return;
	}
	case Fuzz::number_of(ZIL_IOCTL_I915_GEM_MMAP): {
		auto *const m = _record<zil_i915_gem_mmap>(record);
		auto *const cpu = reinterpret_cast<std::uint8_t *>(std::uintptr_t(m->addr_ptr));
		auto const known = _buffers.find(m->handle);
		if (known == _buffers.end())
			Fuzz::fail("a mapping of a buffer that was never created");
		if (known->second.cpu && known->second.cpu != cpu)
			Fuzz::fail("a mapped buffer moved");
		known->second.cpu = cpu;
		return;
	}
	case Fuzz::number_of(ZIL_IOCTL_GEM_CLOSE):
		_buffers.erase(_record<zil_gem_close>(record)->handle);
		return;
	}
}

void Steps::_entry_point(std::uint8_t selector)
{
	switch (selector & 3) {
	case 0: { /* write bytes into a mapped buffer: a batch, say */
		Known_buffer *const buffer = _pick_mapped();
		if (!buffer)
			return;
		std::uint64_t const offset = _in.take<std::uint32_t>() % buffer->size & ~3ull;
		std::size_t const n = std::size_t(
		        std::min<std::uint64_t>(_in.below(max_copy + 1), buffer->size - offset));
		_in.bytes(buffer->cpu + offset, n);
		return;
	}
	case 1: { /* unmap a mapped buffer, with its length or another */
		Known_buffer *const buffer = _pick_mapped();
		if (!buffer)
			return;
		std::uint8_t const how = _in.take<std::uint8_t>();
		std::size_t const length = how & 1 ? _in.take<std::uint32_t>() : buffer->size;
		int const result = zil_munmap(buffer->cpu, length);
		if (result == 0)
			buffer->cpu = nullptr;
		else if (errno == 0)
			Fuzz::fail("zil_munmap failed without errno");
		return;
	}
	case 2: {
		std::uint32_t handle = _in.take<std::uint32_t>();
		_handle(handle);
		zil_unmap_ppgtt(handle);
		return;
	}
	default: {
		std::uint8_t const how = _in.take<std::uint8_t>();
		int const fd = how & 1 ? _in.take<std::int32_t>() : prime_fd;
		off_t const offset = how & 2 ? _in.take<std::int32_t>() : 0;
		int const whence = how & 4 ? _in.take<std::int32_t>() : SEEK_END;
		zil_lseek(fd, offset, whence);
		return;
	}
	}
}

void Steps::step()
{
	std::uint8_t const selector = _in.take<std::uint8_t>();
	if (selector >= 0xe0) {
		_entry_point(selector);
		return;
	}

	unsigned long const code = selector & 0x10
	                                   ? _in.take<std::uint32_t>()
	                                   : Fuzz::served_codes[selector % Fuzz::served_count];
	unsigned const number = Fuzz::number_of(code);
	std::size_t const size = std::max(Fuzz::record_size(number), Fuzz::size_of(code));

	Block &record = _block(size);
	_in.bytes(record.bytes(), size);
	_fill_pointers(number, record);

	/* no record at all, where the code's size asks for none */
	void *const arg = size ? record.bytes() : nullptr;
	errno = 0;
	int const result = orvane_ioctl(-1, code, arg);
	if (result != 0 && result != -1)
		Fuzz::fail("a result other than 0 and -1");
	if (result == -1 && (errno == 0 || errno == EINTR || errno == EAGAIN))
		Fuzz::fail("a failure whose errno is unset or asks for a repetition");
	static bool const trace = std::getenv("ZIL_FUZZ_TRACE");
	if (trace)
		std::fprintf(stderr, "request 0x%08lx: %d (errno %d)\n", code, result,
		             result ? errno : 0);
	_after(number, record, result);
	_end_step();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
	/* refused requests log by the thousand */
	Orvane::Host::Test_log::Capture quiet(true);

	/* A budget that a few chunks fill: requests of more fail after a few
	 * quota upgrades instead of thousands. */
	static bool const budget_set =
	        (Orvane::Host::Test_gpu::set_ram_budget(std::uint64_t(64) << 20), true);
	(void)budget_set;

	/* a backend of the input's own: everything of the one before is gone */
	zil_init();

	Fuzz::Input in(data, size);
	Steps steps(in);
	for (unsigned i = 0; i < max_steps && !in.empty(); i++)
		steps.step();
	return 0;
}
