/*
 * Zil::Context: an i915 context, a GPU address space of its own in which
 * batch buffers run. Every context is a GPU session opened through the
 * /dev/gpu node of the VFS GPU plugin, which shares the session's
 * connection with the context, so the session lives while the context does.
 * The context owns the node's descriptor (known by its open file, since a
 * client may close the number behind the library's back and a later open
 * may get it again), its records of the buffers it uses and its records of
 * the VRAM chunks imported into its session.
 *
 * Buffers live in VRAM chunks of the main session. A context imports a
 * chunk once (export from the main session, import under the same VRAM id)
 * and maps each buffer's range at the GPU virtual address that the client
 * chose for it. The client always chooses the address.
 *
 * All methods run with the backend lock held. The buffer records have a
 * mutex of their own, held only around one lookup, insertion, removal or
 * walk, never across a session call or the blocking read of a wait; the
 * VRAM imports, the busy list and each buffer's set of holders are
 * protected by the backend lock alone.
 */
#ifndef ZIL_BACKEND_CONTEXT_H
#define ZIL_BACKEND_CONTEXT_H

#include <cstdint>
#include <memory>

#include "buffer.h"
#include "quota.h"
#include "record_index.h"
#include "vram.h"
#include "orvane/allocator.h"
#include "orvane/framework/dictionary.h"
#include "orvane/framework/id_space.h"
#include "orvane/gpu_info.h"
#include "orvane/gpu_session.h"

namespace Zil
{

class Call;

class Context
{
public:
	/*
	 * One buffer as this context knows it, keyed by the buffer's handle:
	 * the described members first, in their order. After them the link
	 * into the Zil::Buffer's set of holders and, for a busy record, the
	 * links of the context's busy list.
	 */
	struct Buffer {
		Orvane::Id_space<Buffer>::Element elem;
		Gpu::Vram_allocation vram;         /* with a counted reference of its own */
		Gpu::Virtual_address gpu_vaddr{0}; /* as the client gave it */
		Gpu::Sequence_number seqno{0};     /* of the last execution using it */
		bool mapped{false};
		bool busy{false};
		Buffer_holder holder;
		Buffer *busy_next{nullptr};   /* links of the busy list */
		Buffer **busy_pprev{nullptr}; /* null while not on it */

		/* raises Conflicting_id when the context knows the handle already */
		Buffer(Context &context, Zil::Buffer &buffer, Orvane::Id_space<Buffer> &space,
		       std::uint64_t handle)
		    : elem(*this, space, {handle}), vram(buffer.vram),
		      holder(context, context.id(), buffer.holders)
		{
			/* the context's batches may write it from now on */
			buffer.written = true;
		}

		~Buffer() { leave_busy_list(); }

		Buffer(Buffer const &) = delete;
		Buffer &operator=(Buffer const &) = delete;

		std::uint64_t id() const { return elem.id().value; }

		void leave_busy_list()
		{
			if (!busy_pprev)
				return;
			*busy_pprev = busy_next;
			if (busy_next)
				busy_next->busy_pprev = busy_pprev;
			busy_next = nullptr;
			busy_pprev = nullptr;
		}
	};

	/* A VRAM chunk imported into the context's session under its id. */
	struct Vram_map;
	using Vram_space = Orvane::Dictionary<Vram_map, Gpu::Vram_id>;

	struct Vram_map {
		Vram_space::Element elem;
		Gpu::Vram_id const id;
		Vram_space &space;

		Vram_map(Vram_space &space, Gpu::Vram_id id)
		    : elem(*this, space, id), id(id), space(space)
		{
		}

		Vram_map(Vram_map const &) = delete;
		Vram_map &operator=(Vram_map const &) = delete;
	};

	/* What names the open file of a descriptor (its status's device and
	 * inode). */
	struct Descriptor_identity {
		std::uint64_t device, inode;
	};

	/* The blocking read of a wait failed: the descriptor or its session is
	 * gone, so the completion can never be seen. */
	struct Wait_failed : Orvane::Exception {
	};

private:
	friend class Call;

	/* the described members, in their order */
	Gpu::Connection &_gpu;
	Gpu::Connection &_gpu_main;
	Orvane::Allocator &_alloc;
	Orvane::Id_space<Zil::Buffer> &_zil_buffer_space;
	Gpu::Info const *const _gpu_info;
	int const _fd;
	Orvane::Id_space<Context>::Element const _elem;
	Orvane::Id_space<Buffer> _buffer_space{};
	Vram_space _vram_space{};

	/* additions: the share of the session's connection that keeps it
	 * alive, what names the descriptor's open file, the records marked
	 * busy (the only ones a completion pass visits), and the records by
	 * handle for the lookups of executions (guarded, like the records, by
	 * their registry's mutex) */
	std::shared_ptr<Gpu::Connection> const _gpu_held;
	Descriptor_identity const _fd_identity;
	Buffer *_busy{nullptr};
	Record_index<Buffer> _index{_alloc};

	/* The quota policy of the context's session: Out_of_caps upgrades by 2
	 * capabilities, Out_of_ram by 1 MiB, each repeated without limit. */
	template <typename FN> auto _gpu_op(FN const &fn) -> decltype(fn())
	{
		return with_quota(_gpu, CONTEXT_RAM_STEP, fn);
	}

	/* The context's record of the handle, or null. */
	Buffer *_lookup(std::uint64_t handle);

	/* Creates the context's record of the buffer, importing its chunk
	 * first when the context has not imported it yet. */
	void _import_buffer(std::uint64_t handle, Zil::Buffer &buffer);

	/* The context's record of the handle, imported on first use; null
	 * when no buffer of the backend has that handle. */
	Buffer *_lookup_or_import(std::uint64_t handle);

	/* Imports one chunk into the context's session and records it. */
	void _import_vram(Gpu::Vram_capability const &cap, Gpu::Vram_id id);

	/* Maps the buffer's range at the address and records it as mapped. */
	void _map_buffer_gpu(Buffer &buffer, Gpu::Virtual_address address);

	/* Removes the buffer's GPU mapping; the address stays recorded. */
	void _unmap_buffer_gpu(Buffer &buffer);

	/* Deletes a record, unmapping it first when it is mapped. A mapping
	 * that the session does not know (Invalid_state) is gone already. */
	void _free_buffer(Buffer &buffer);

	/* zil_unmap_ppgtt: unmaps the record's buffer here but keeps the
	 * record. */
	void _unmap_buffer(Buffer &buffer);

	/* Sets busy, putting the record on the busy list. */
	void _mark_busy(Buffer &buffer);

	/* Returns once the context's record of the buffer is no longer busy,
	 * whatever a completion check raised on the way; raises Wait_failed
	 * only when the completion can never be seen. */
	void _wait(std::uint64_t handle);

	/* Whether the descriptor number still names the context's own file. */
	bool _descriptor_own() const;

	/* Sleeps until the session may have signalled a completion: reads one
	 * byte from the descriptor, or, when the number is no longer the
	 * context's own, sleeps a short while that grows with 'round' (the
	 * session's completions are then seen by asking it). False when the
	 * descriptor answers end of file or fails. */
	bool _sleep_for_signal(unsigned round);

	/* Whether the session reports the submission complete; when asking
	 * raises, whether the information block shows it (false without a
	 * block). 'unanswered' counts the checks in a row that neither could
	 * answer. Raises nothing. */
	bool _seen_complete(Gpu::Sequence_number seqno, unsigned &unanswered);

	/* Clears busy on every record whose execution has completed; seqno is
	 * the submission that the session reported complete. Visits the busy
	 * list alone: a record that is not on it is idle. */
	void _wait_for_completion(Gpu::Sequence_number seqno);

	/* CONTEXT_DESTROY: deletes every record (unmapping the mapped ones)
	 * and releases every import. */
	void _release();

	/* Teardown of the backend: releases every import and deletes the
	 * records without touching their mappings. */
	void _release_at_teardown();

	void _release_imports();

public:
	/* Registers the context in the context registry (Out_of_ids when no
	 * id is free) and owns fd, whose open file has fd_identity, from then
	 * on. gpu_info is the block of the context's session, or null when it
	 * has none attached. */
	Context(std::shared_ptr<Gpu::Connection> gpu, Gpu::Connection &gpu_main,
	        Orvane::Allocator &alloc, Orvane::Id_space<Zil::Buffer> &buffers,
	        Gpu::Info const *gpu_info, int fd, Descriptor_identity fd_identity,
	        Orvane::Id_space<Context> &space);

	/* Leaves the registry and closes the descriptor if it is still the
	 * context's own; the session ends with the context's connection. */
	~Context();

	Context(Context const &) = delete;
	Context &operator=(Context const &) = delete;

	/* The context with the registry id, or null. The registry's mutex is
	 * held for the lookup only; the backend lock keeps the context alive. */
	static Context *find(Orvane::Id_space<Context> &contexts, std::uint64_t id);

	/* registry id; clients see id() + 1 */
	std::uint64_t id() const { return _elem.id().value; }
	int fd() const { return _fd; }
};

} // namespace Zil

#endif
