/*
 * The ticket gate: draw, spin a little, sleep on the ticket's slot.
 */
#include "ticket_gate.h"

#include <chrono>
#include <thread>

namespace Zil
{

namespace
{

/* How long a waiter looks before it sleeps: a turn that comes that soon
 * (a short request ahead of it) costs no wake-up. */
constexpr auto spin_time = std::chrono::microseconds(10);

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}

} // namespace

void Ticket_gate::pass()
{
	std::uint32_t const ticket = _next.fetch_add(1, std::memory_order_relaxed);
	if (_serving.load(std::memory_order_acquire) == ticket)
		return;
	/* every few looks: the time, and a turn for another thread of this
	 * processor (the one in the gate may be waiting for it) */
	auto const until = std::chrono::steady_clock::now() + spin_time;
	for (unsigned round = 1; _serving.load(std::memory_order_acquire) != ticket; round++) {
		if (round % 16 == 0) {
			if (std::chrono::steady_clock::now() >= until)
				break;
			std::this_thread::yield();
		}
		relax();
	}
	if (_serving.load(std::memory_order_acquire) == ticket)
		return;

	/*
	 * Counted as a sleeper before the last look at the turn: a leave
	 * either comes after that look and sees the count (and bumps the
	 * slot), or before it, and the look sees the turn.
	 */
	Slot &slot = _slots[ticket % slot_count];
	_sleepers.fetch_add(1, std::memory_order_seq_cst);
	for (;;) {
		std::uint32_t const seen = slot.turns.load(std::memory_order_seq_cst);
		if (_serving.load(std::memory_order_seq_cst) == ticket)
			break;
		slot.turns.wait(seen, std::memory_order_seq_cst);
	}
	_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void Ticket_gate::leave()
{
	/* only the thread whose turn it is moves the turn on */
	std::uint32_t const next = _serving.load(std::memory_order_relaxed) + 1;
	_serving.store(next, std::memory_order_seq_cst);
	if (_sleepers.load(std::memory_order_seq_cst) == 0)
		return;
	Slot &slot = _slots[next % slot_count];
	slot.turns.fetch_add(1, std::memory_order_seq_cst);
	slot.turns.notify_all();
}

void Ticket_gate::reset()
{
	_next.store(0, std::memory_order_relaxed);
	_serving.store(0, std::memory_order_relaxed);
	_sleepers.store(0, std::memory_order_relaxed);
}

} // namespace Zil
