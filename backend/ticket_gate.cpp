/*
 * The ticket gate: draw, spin a little, sleep on the ticket's slot.
 */
#include "ticket_gate.h"

namespace Zil
{

namespace
{

/* About a few microseconds of looking before a waiter sleeps: a turn
 * that comes that soon costs no wake-up. */
constexpr unsigned spin_rounds = 256;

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
	for (unsigned round = 0; round < spin_rounds; round++) {
		if (_serving.load(std::memory_order_acquire) == ticket)
			return;
		relax();
	}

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
