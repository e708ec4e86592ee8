/*
 * Short bounded waits of the host platform that look at a value instead of
 * sleeping: a monotonic clock in nanoseconds and the processor's hint for
 * a waiting loop.
 *
 *   Spin::until([&] { return done(); }, Spin::now_ns() + bound_ns);
 */
#ifndef ORVANE_HOST_SPIN_H
#define ORVANE_HOST_SPIN_H

#include <chrono>
#include <cstdint>
#include <thread>

namespace Orvane::Host::Spin
{

inline std::int64_t now_ns()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(
	               std::chrono::steady_clock::now().time_since_epoch())
	        .count();
}

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}

/*
 * Looks at done() until it holds or the clock passes 'until_ns'; whether
 * it held. Every few looks it reads the clock and lets another thread of
 * its processor run: the thread it waits for may have been woken there,
 * behind it.
 */
template <typename FN> bool until(FN const &done, std::int64_t until_ns)
{
	for (unsigned round = 1; !done(); round++) {
		if (round % 16 == 0) {
			if (now_ns() >= until_ns)
				return done();
			std::this_thread::yield();
		}
		relax();
	}
	return true;
}

} // namespace Orvane::Host::Spin

#endif
