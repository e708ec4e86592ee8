/*
 * Batch execution: EXECBUFFER2 makes every listed buffer known to the
 * context and mapped at the address the client gave for it, submits the
 * batch to the context's session, stamps the listed buffers with the
 * submission's sequence number and returns once the batch has completed.
 * Once submitted, the batch is waited for whatever a completion check
 * raises; the request fails after submitting only when the completion can
 * never be seen. Since every execution is complete when its request
 * returns, GEM_BUSY always reports idle and GEM_WAIT returns at once.
 */
#include "call.h"
#include "context.h"
#include "orvane/log.h"

namespace Zil
{

namespace
{

/* The context's records of the first listed buffers, in list order, kept
 * in place: the usual short lists are stamped without a second lookup.
 * Nothing is allocated for the entries, whatever their count: a list is
 * taken entry by entry, and a refused one costs only what came before. */
class Entry_records
{
	static constexpr std::uint32_t inline_count = 32;

	Context::Buffer *_inline[inline_count];

public:
	void put(std::uint32_t i, Context::Buffer *record)
	{
		if (i < inline_count)
			_inline[i] = record;
	}

	/* the record of entry i; null past the kept ones */
	Context::Buffer *kept(std::uint32_t i) const { return i < inline_count ? _inline[i] : nullptr; }
};

} // namespace

int Call::_device_gem_execbuffer2(zil_i915_gem_execbuffer2 *arg)
{
	std::uint64_t const flags = arg->flags;
	std::uint32_t const count = arg->buffer_count;
	std::uint32_t const batch_index = (flags & ZIL_I915_EXEC_BATCH_FIRST) ? 0 : count - 1;

	if (!(flags & ZIL_I915_EXEC_NO_RELOC)) {
		Orvane::error("no relocation supported");
		return failure(EINVAL);
	}

	Context *const context = Context::find(_context_space, arg->rsvd1 - 1);
	if (!context)
		return failure(EINVAL);
	if (count == 0)
		return failure(EINVAL);

	auto *const entries = reinterpret_cast<zil_i915_gem_exec_object2 const *>(
	        static_cast<std::uintptr_t>(arg->buffers_ptr));
	if (!entries)
		return failure(EFAULT);

	Entry_records records;
	Context::Buffer *batch_record = nullptr;
	for (std::uint32_t i = 0; i < count; i++) {
		zil_i915_gem_exec_object2 const &entry = entries[i];
		if (entry.relocation_count != 0) {
			Orvane::error("no relocation supported");
			return failure(EINVAL);
		}

		Context::Buffer *const buffer = context->_lookup_or_import(entry.handle);
		if (!buffer)
			return failure(EINVAL);

		if (buffer->busy)
			Orvane::warning("handle: ", entry.handle, " reused but is busy");

		if (buffer->mapped && buffer->gpu_vaddr != entry.offset)
			context->_unmap_buffer_gpu(*buffer);
		if (!buffer->mapped)
			context->_map_buffer_gpu(*buffer, entry.offset);

		context->_mark_busy(*buffer);
		records.put(i, buffer);
		if (i == batch_index)
			batch_record = buffer;
	}

	Context::Buffer &batch = *batch_record;
	/* a submission refused for quota has no effect: upgrade and repeat */
	Gpu::Sequence_number const seqno = context->_gpu_op(
	        [&] { return context->_gpu.execute(batch.vram.id, batch.vram.offset); });
	for (std::uint32_t i = 0; i < count; i++) {
		Context::Buffer *record = records.kept(i);
		if (!record)
			record = context->_lookup(entries[i].handle);
		if (record)
			record->seqno = seqno;
	}

	try {
		context->_wait(batch.id());
	} catch (Context::Wait_failed) {
		/* submitted, but its completion can never be seen */
		return failure(EIO);
	}
	return 0;
}

int Call::_device_gem_busy(zil_i915_gem_busy *arg)
{
	if (!_lookup_buffer(arg->handle))
		return failure(EINVAL);
	arg->busy = 0;
	return 0;
}

int Call::_device_gem_wait(zil_i915_gem_wait *)
{
	return 0;
}

} // namespace Zil
