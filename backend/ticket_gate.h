/*
 * Zil::Ticket_gate: lets threads through one at a time, in the order in
 * which they arrived. A thread draws the next ticket and waits until the
 * gate serves it: a short while spinning, then asleep, woken by the thread
 * ahead of it when that one leaves. A leave that finds nobody asleep costs
 * no system call.
 *
 * The backend passes it before it takes the backend lock, so that the lock
 * goes to the requests in arrival order instead of to whichever thread
 * asks first after a release. Any thread; not recursive.
 */
#ifndef ZIL_BACKEND_TICKET_GATE_H
#define ZIL_BACKEND_TICKET_GATE_H

#include <atomic>
#include <cstdint>

namespace Zil
{

class Ticket_gate
{
	static constexpr unsigned slot_count = 16;

	/* Sleepers wait on the slot of their ticket, so that a leave wakes
	 * the next ticket's holder (and at most the few that share its slot)
	 * instead of every sleeper. */
	struct alignas(64) Slot {
		std::atomic<std::uint32_t> turns{0};
	};

	alignas(64) std::atomic<std::uint32_t> _next{0};
	std::atomic<std::uint32_t> _serving{0};
	std::atomic<std::uint32_t> _sleepers{0};
	Slot _slots[slot_count];

public:
	/* Threads holding a ticket: the one whose turn it is and those
	 * waiting. A snapshot; 0 means nobody is in the gate or at it. */
	std::uint32_t queued() const
	{
		std::uint32_t const serving = _serving.load(std::memory_order_acquire);
		return _next.load(std::memory_order_acquire) - serving;
	}

	/* Returns when it is the calling thread's turn. */
	void pass();

	/* Ends the calling thread's turn; the next ticket's holder goes. */
	void leave();

	/* In a child of fork, whose only thread holds the turn: a fresh gate
	 * with no ticket drawn. */
	void reset();
};

} // namespace Zil

#endif
