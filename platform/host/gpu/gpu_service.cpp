/*
 * The process's GPU service: budget, live sessions, injected exceptions.
 */
#include "host/gpu/gpu_service.h"

#include <atomic>
#include <map>
#include <mutex>

#include "orvane/exception.h"
#include "host/base/fork_guard.h"
#include "host/base/settings.h"

namespace Gpu::Service
{

namespace
{

// One armed injection. seen counts the matching calls since arming or the last rewind, and
// check_injection raises once it reaches nth. With neither flag set, the entry is erased after its
// single raise.
struct Injection {
	Op op;
	unsigned nth;
	Raise what;
	std::uint64_t session;
	unsigned seen;
	bool repeats; /* every nth call */
	bool onwards; /* the nth call and every later one */
};

struct State {
	std::mutex mutex;
	std::uint64_t ram_used = 0;
	std::uint64_t caps_used = 0;
	std::uint64_t next_id = 1;
	std::map<std::uint64_t, std::weak_ptr<Host_session>> sessions;
	std::vector<Injection> injections;
	// Written only under the mutex, and true while injections has entries, so check_injection can
	// skip the lock when nothing is armed.
	std::atomic<bool> injecting{false};
	std::uint64_t raised = 0;
	// Indexed by the value of Op, so each one must stay below op_count. Atomic because
	// check_injection counts before it takes the mutex, if it takes it at all.
	std::atomic<std::uint64_t> calls[op_count] = {};
};

State &state()
{
	// Runs once, at first use, so the fork guard is installed before anyone can lock the mutex.
	// install() must not call state() itself: the static is still being initialised.
	static State *s = [] {
		Fork_guard::install();
		return new State; /* lives past static destruction */
	}();
	return *s;
}

} // namespace

void reserve(std::uint64_t ram, std::uint64_t caps)
{
	std::uint64_t const ram_budget = Orvane::Host::Settings::ram_budget();
	std::uint64_t const cap_budget = Orvane::Host::Settings::cap_budget();
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	Budget const b{ram_budget, s.ram_used, cap_budget, s.caps_used};
	// Compares with what is left instead of adding to ram_used, so a huge request cannot wrap
	// around: with 100 budgeted and 70 used, 40 exceeds the 30 left. Both checks precede both
	// additions, which keeps a refusal free of effects.
	if (ram > b.ram_left())
		throw Orvane::Out_of_ram();
	if (caps > b.caps_left())
		throw Orvane::Out_of_caps();
	s.ram_used += ram;
	s.caps_used += caps;
}

void release(std::uint64_t ram, std::uint64_t caps)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	// Stops at zero, as the counters are unsigned: releasing 50 with 30 used leaves 0.
	s.ram_used -= ram <= s.ram_used ? ram : s.ram_used;
	s.caps_used -= caps <= s.caps_used ? caps : s.caps_used;
}

Budget budget()
{
	std::uint64_t const ram_budget = Orvane::Host::Settings::ram_budget();
	std::uint64_t const cap_budget = Orvane::Host::Settings::cap_budget();
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return {ram_budget, s.ram_used, cap_budget, s.caps_used};
}

void set_cap_budget(std::uint64_t caps)
{
	Orvane::Host::Settings::set_cap_budget(caps);
}

std::uint64_t enroll(std::weak_ptr<Host_session> session)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	// Ids are not reused after leave(), which is why next_id - 1 is the number of enrolments.
	std::uint64_t id = s.next_id++;
	s.sessions.emplace(id, std::move(session));
	return id;
}

void leave(std::uint64_t id)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.sessions.erase(id);
}

std::vector<std::shared_ptr<Host_session>> live_sessions()
{
	State &s = state();
	std::vector<std::shared_ptr<Host_session>> result;
	std::lock_guard<std::mutex> guard(s.mutex);
	// A session whose last owner is gone may still be in the map; lock() then yields null and it
	// is skipped.
	for (auto const &[id, weak] : s.sessions)
		if (auto session = weak.lock())
			result.push_back(std::move(session));
	return result;
}

std::uint64_t enrolled()
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return s.next_id - 1;
}

std::uint64_t fork_hold()
{
	State &s = state();
	// Stays locked on return, hence no lock_guard. Until fork_release() every other call that
	// needs this mutex blocks.
	s.mutex.lock();
	return s.next_id - 1;
}

void fork_release()
{
	state().mutex.unlock();
}

void inject(Op op, unsigned nth, Raise what, std::uint64_t session)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	// An nth of 0 counts as 1: the next matching call raises.
	s.injections.push_back({op, nth ? nth : 1, what, session, 0, false, false});
	s.injecting = true;
}

void inject_every(Op op, unsigned nth, Raise what)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.injections.push_back({op, nth ? nth : 1, what, 0, 0, true, false});
	s.injecting = true;
}

void inject_from(Op op, unsigned nth, Raise what)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.injections.push_back({op, nth ? nth : 1, what, 0, 0, false, true});
	s.injecting = true;
}

std::uint64_t calls(Op op)
{
	return state().calls[unsigned(op)].load(std::memory_order_relaxed);
}

std::uint64_t injections_raised()
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return s.raised;
}

void clear_injections()
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.injections.clear();
	s.injecting = false;
}

void check_injection(Op op, std::uint64_t session)
{
	State &s = state();
	s.calls[unsigned(op)].fetch_add(1, std::memory_order_relaxed);
	if (!s.injecting.load(std::memory_order_acquire))
		return;
	Raise what;
	{
		std::lock_guard<std::mutex> guard(s.mutex);
		auto fired = s.injections.end();
		// Every matching entry counts the call, even after one has fired. The earliest armed entry
		// that is due wins, and others due at once step back by one: of two single injections with
		// nth 3, the first raises at call 3, the second at call 4.
		for (auto it = s.injections.begin(); it != s.injections.end(); ++it) {
			if (it->op != op || (it->session != 0 && it->session != session))
				continue;
			if (++it->seen < it->nth)
				continue;
			if (fired == s.injections.end())
				fired = it;
			else
				it->seen = it->nth - 1; /* one raise per call: the next call */
		}
		if (fired == s.injections.end())
			return;
		// Copied out first, since erase() below invalidates fired.
		what = fired->what;
		s.raised++;
		// With nth 3, a repeating entry restarts at 0 and raises at calls 3, 6, 9; an onwards
		// entry goes back to 2 and raises at 3, 4, 5.
		if (fired->repeats)
			fired->seen = 0;
		else if (fired->onwards)
			fired->seen = fired->nth - 1;
		else
			s.injections.erase(fired);
		s.injecting = !s.injections.empty();
	}
	// Outside the block, so the mutex is already free when the exception leaves.
	raise(what);
}

} // namespace Gpu::Service
