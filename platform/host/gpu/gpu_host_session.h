/*
 * Gpu::Host_session: one session of the host GPU service, the implementation
 * behind a Gpu::Connection of the host.
 *
 * It owns its quota (paid from the component's budget), its VRAM
 * allocations and imports by id, its GPU address space, its information
 * block and the counts of its operations. Operations follow Gpu::Session;
 * each is counted, may raise an exception that the test API injected, and
 * charges its quota before it changes anything. execute hands the batch to
 * the engine as a job whose completion is the session: the engine runs it
 * under the session's lock, the session records a fault, stores the
 * sequence number in the information block and writes one byte to the
 * notification descriptor if there is one, unless max_unread_signals
 * bytes of earlier completions are still unread there: they wake a reader
 * as well, and unread bytes never pile up. complete() answers a submission that
 * the engine is running or was just handed once it completes, waiting
 * for it up to ORVANE_GPU_COMPLETE_SPIN_US after its hand-over (so at
 * most once per submission), and at once after that.
 *
 * close() ends the session: quota back to the budget, VRAM and mappings
 * dropped, the notification descriptor closed; batches still queued then
 * complete without running or signalling. Any thread.
 *
 * A session that a child of fork inherits refuses to execute there.
 */
#ifndef ORVANE_HOST_GPU_HOST_SESSION_H
#define ORVANE_HOST_GPU_HOST_SESSION_H

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/gpu_session.h"
#include "host/base/own_descriptor.h"
#include "host/engine/engine.h"
#include "host/engine/engine_context.h"
#include "host/gpu/gpu_address_space.h"
#include "host/gpu/gpu_memory.h"
#include "host/gpu/gpu_ops.h"
#include "host/gpu/gpu_quota.h"
#include "host/gpu/gpu_service.h"

namespace Gpu
{

class Connection::Impl final : public std::enable_shared_from_this<Connection::Impl>,
                               public Engine_completion
{
public:
	/* Unread completion bytes past which a completion writes none. */
	static constexpr int max_unread_signals = 4;

	struct Fault {
		Sequence_number seqno;
		std::string message;
		bool hang; /* the batch was ended as a hang */
	};

	struct Counts {
		std::array<std::uint64_t, op_count> calls{};
		std::array<std::uint64_t, op_count> raised{};
	};

	/* What the test API shows of a session. */
	struct State {
		std::uint64_t id;
		std::string label;
		bool closed;
		std::uint64_t ram_quota, ram_used, cap_quota, caps_used;
		Counts counts;
		std::vector<Fault> faults;
		Sequence_number submitted, completed;
		std::size_t vram, mappings, page_tables;
		std::uint64_t hangs, user_interrupts;
	};

private:
	struct Vram_entry {
		std::shared_ptr<Host_memory> memory;
		bool imported;
		Charge charge; /* what the entry holds of the quota */
		Vram_capability export_cap{};
	};

	std::mutex _mutex{};
	std::uint64_t _id = 0;
	bool _inherited = false; /* in a child of fork: the parent's session */
	std::string const _label;
	Quota _quota;
	bool _closed = false;
	Host_memory _info;
	std::map<Vram_id, Vram_entry> _vram{};
	Address_space _space{};
	Engine_context _engine_context; /* its registers */
	std::vector<Fault> _faults{};
	Sequence_number _submitted = 0;
	std::atomic<Sequence_number> _completed{0};
	/* the latest submission and when it was handed to the engine (steady
	 * clock, nanoseconds), for the bounded wait of complete() */
	std::atomic<Sequence_number> _handed{0};
	std::atomic<std::int64_t> _handed_at{0};
	std::array<std::atomic<std::uint64_t>, op_count> _calls{};
	std::array<std::atomic<std::uint64_t>, op_count> _raised{};

	std::mutex _notify_mutex{};
	Orvane::Host::Own_descriptor _notify{}; /* written and closed only while its own */

	void _count(Op op) { _calls[unsigned(op)].fetch_add(1, std::memory_order_relaxed); }
	void _count_raised(Op op) { _raised[unsigned(op)].fetch_add(1, std::memory_order_relaxed); }

	template <typename FN> auto _op(Op op, FN const &fn) -> decltype(fn());

	bool _seen_complete(Sequence_number seqno) const
	{
		return seqno <= _completed.load(std::memory_order_acquire);
	}

	/* Waits for a submission that was handed to the engine less than the
	 * setting ORVANE_GPU_COMPLETE_SPIN_US ago, at most until then. */
	void _wait_briefly(Sequence_number seqno) const;

	Vram_entry &_entry(Vram_id id);

	/* Engine_completion, on the engine thread */
	Hold hold() override;
	void completed(Sequence_number seqno, Batch_outcome const *outcome) noexcept override;
	void signal() noexcept override;

public:
	/* Opens a session; raises Orvane::Out_of_ram or Out_of_caps when the
	 * budget cannot pay the quota or the quota cannot pay the session,
	 * Orvane::Service_denied while a setting cannot be read.
	 * Takes ownership of notify_fd (-1: none) even when it raises. */
	static std::shared_ptr<Host_session> open(std::string const &label, std::uint64_t ram_quota,
	                                          std::uint64_t cap_quota, int notify_fd);

	/* Use open(). */
	Impl(std::string const &label, std::uint64_t ram_quota, std::uint64_t cap_quota);
	~Impl();

	Impl(Impl const &) = delete;
	Impl &operator=(Impl const &) = delete;

	void close();

	Orvane::Dataspace_capability info_dataspace();
	Sequence_number execute(Vram_id id, std::uint64_t offset);
	bool complete(Sequence_number seqno);
	Vram_capability alloc_vram(Vram_id id, std::size_t size);
	void free_vram(Vram_id id);
	Vram_capability export_vram(Vram_id id);
	void import_vram(Vram_capability cap, Vram_id id);
	bool map_gpu(Vram_id id, std::size_t size, std::uint64_t offset, Virtual_address va);
	void unmap_gpu(Vram_id id, std::uint64_t offset, Virtual_address va);
	void upgrade(std::uint64_t ram, std::uint64_t caps);

	std::uint64_t id() const { return _id; }
	std::string const &label() const { return _label; }
	State state();

	/* Zeroes the counts and forgets the faults. */
	void reset_observations();

	/* Loads the context's registers (Engine_context::load) between its
	 * batches: for captures' replays. */
	void load_registers(std::vector<Engine_context::Register> const &registers);

	/* Around fork: holds the session's locks before it and frees them
	 * after it. In the child the session stays the parent's: its
	 * information block and notification pipe are shared with the parent,
	 * so it executes nothing there (Invalid_state). */
	void fork_hold();
	void fork_release(bool in_child);
};

template <typename FN> auto Host_session::_op(Op op, FN const &fn) -> decltype(fn())
{
	_count(op);
	try {
		Service::check_injection(op, _id);
		return fn();
	} catch (...) {
		_count_raised(op);
		throw;
	}
}

} // namespace Gpu

#endif
