/*
 * Fault sweep over a seam: a place where the tests can make the n-th event
 * from now fail, once or from then on (an allocation of zilMalloc, of
 * operator new, a call of one GPU session operation...).
 *
 *   Zil::Test::Alloc_seam seam;
 *   EXPECT_EQ(Zil::Test::sweep_faults(seam, [] { return request() == 0; }), 3u);
 *
 * The sweep runs the call once with nothing failing and counts the seam's
 * events in it (n, the result); then, for each k of 1 ... n, it runs it
 * with the k-th event failing once, and with the k-th and every later one
 * failing, and checks after each run that
 *
 *   - the call reported failure (unless Fault_sweep::may_absorb), with the
 *     errno that Fault_sweep::error names,
 *   - the seam holds no more than before the run (seams that count what
 *     they hold, such as allocators), and Fault_sweep::left_behind finds
 *     nothing that the failed call left behind,
 *   - and that the call then succeeds again, with n events (the counts
 *     are checked only for calls whose every run makes the same events,
 *     Fault_sweep::steady).
 *
 * Only the call itself runs armed: Fault_sweep::prepare (before it) and
 * cleanup (after it) run with nothing failing. A call that takes a Fault
 * learns which event fails in the run (nth 0: none).
 */
#ifndef ZIL_TEST_FAULT_SWEEP_H
#define ZIL_TEST_FAULT_SWEEP_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <type_traits>

namespace Zil::Test
{

/* A place where faults can be injected. */
class Fault_seam
{
public:
	virtual ~Fault_seam() = default;

	/* What one event is called in messages ("allocation"). */
	virtual std::string event() const = 0;

	/* Events so far; only differences are used. */
	virtual unsigned long count() = 0;

	/* The nth event from now on (from 1) fails; with onwards every later
	 * one as well, until disarm. */
	virtual void arm(unsigned long nth, bool onwards) = 0;
	virtual void disarm() = 0;

	/* What the seam holds now (blocks allocated, ...), for seams that
	 * count it; the sweep checks that a run leaves no more than it found. */
	virtual bool holds_count() const { return false; }
	virtual long held() { return 0; }
};

struct Fault {
	unsigned long nth = 0; /* the event of the run that fails, from 1; 0: none */
	bool onwards = false;  /* every later event of the run fails as well */
};

/* An errno that never asks the caller to repeat: not 0, EINTR or EAGAIN. */
constexpr int any_definite_errno = -1;

struct Fault_sweep {
	unsigned long failing = 0; /* only the first this many fail the call; 0: all */
	int error = ENOMEM;        /* errno after a failed call; 0: not checked */
	bool may_absorb = false;   /* the call may answer a fault and succeed */
	bool steady = true;        /* every run makes the same events (the checks of
	                            * their number hold only then) */
	std::function<void()> prepare;             /* before each run, nothing failing */
	std::function<void()> cleanup;             /* after each run, nothing failing */
	std::function<std::string()> left_behind;  /* after a failed run: "" or what */
};

namespace Fault_sweep_detail
{

using Swept_call = std::function<bool(Fault const &)>;

struct Run {
	bool succeeded;
	int error;
	unsigned long events;
};

/* Disarms the seam however the run ends. */
struct Disarm {
	Fault_seam &seam;
	~Disarm() { seam.disarm(); }
};

inline bool definite(int error)
{
	return error != 0 && error != EINTR && error != EAGAIN;
}

inline Run run(Fault_seam &seam, Swept_call const &call, Fault const &fault,
               Fault_sweep const &options)
{
	if (options.prepare)
		options.prepare();
	long const held = seam.held();
	Run r{};
	{
		Disarm disarm{seam};
		unsigned long const before = seam.count();
		if (fault.nth)
			seam.arm(fault.nth, fault.onwards);
		errno = 0;
		r.succeeded = call(fault);
		r.error = errno;
		r.events = seam.count() - before;
	}
	if (options.cleanup)
		options.cleanup();
	if (seam.holds_count()) {
		EXPECT_EQ(seam.held() - held, 0) << "blocks left allocated";
	}
	return r;
}

inline unsigned long sweep(Fault_seam &seam, Swept_call const &call, Fault_sweep const &options)
{
	Run const clean = run(seam, call, {}, options);
	EXPECT_TRUE(clean.succeeded) << "the call fails with nothing failing";
	if (!clean.succeeded)
		return clean.events;
	unsigned long const n = clean.events;
	unsigned long const last = options.failing ? std::min(options.failing, n) : n;
	std::string const event = seam.event();
	for (unsigned long k = 1; k <= last; k++) {
		for (bool onwards : {false, true}) {
			SCOPED_TRACE(testing::Message() << event << " " << k << " of " << n
			                                << " failing "
			                                << (onwards ? "from then on" : "once"));
			Run const failed = run(seam, call, {k, onwards}, options);
			/* a call that is not steady may make fewer events this time */
			bool const made = failed.events >= k;
			if (options.steady) {
				EXPECT_TRUE(made) << "the failing " << event << " was not made";
			}
			if (made && !options.may_absorb) {
				EXPECT_FALSE(failed.succeeded)
				        << "the call hides the failed " << event;
			}
			if (made && !failed.succeeded && options.error == any_definite_errno) {
				EXPECT_TRUE(definite(failed.error))
				        << "errno after the failure: " << failed.error;
			} else if (made && !failed.succeeded && options.error) {
				EXPECT_EQ(failed.error, options.error) << "errno after the failure";
			}
			if (made && !failed.succeeded && options.left_behind) {
				EXPECT_EQ(options.left_behind(), "") << "left behind";
			}

			Run const again = run(seam, call, {}, options);
			EXPECT_TRUE(again.succeeded) << "the call fails after the failure has passed";
			if (options.steady) {
				EXPECT_EQ(again.events, n);
			}
		}
	}
	return n;
}

} // namespace Fault_sweep_detail

/* Runs the sweep over call (bool() or bool(Fault const &)) and returns the
 * number of the seam's events it makes when nothing fails. */
template <typename F>
unsigned long sweep_faults(Fault_seam &seam, F &&call, Fault_sweep const &options = {})
{
	if constexpr (std::is_invocable_r_v<bool, F &, Fault const &>)
		return Fault_sweep_detail::sweep(
		        seam, [&call](Fault const &fault) { return call(fault); }, options);
	else
		return Fault_sweep_detail::sweep(
		        seam, [&call](Fault const &) { return call(); }, options);
}

} // namespace Zil::Test

#endif
