/*
 * A crew of soak workers that share one tally and one buffer, each run on
 * a thread of its own, and the figures of a run.
 *
 *   Crew crew(shared);
 *   crew.add<Buffer_worker>(4);
 *   double const seconds = crew.run([](double elapsed) { return elapsed > 3; });
 *   crew.finish();
 */
#ifndef ZIL_TEST_SOAK_CREW_H
#define ZIL_TEST_SOAK_CREW_H

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "soak_workers.h"

namespace Zil::Soak
{

class Crew
{
	std::vector<std::unique_ptr<Worker>> _workers;
	unsigned _next_index = 0;

public:
	Tally tally;
	Mapped const shared;

	explicit Crew(Mapped const &shared = {}) : shared(shared) {}

	/* n workers; each gets the next index, its slot of the shared buffer */
	template <typename W> void add(unsigned n)
	{
		for (unsigned i = 0; i < n; i++) {
			if constexpr (std::is_constructible_v<W, Tally &, unsigned, Mapped const &>)
				_workers.push_back(
				        std::make_unique<W>(tally, _next_index++, shared));
			else
				_workers.push_back(std::make_unique<W>(tally, _next_index++));
		}
	}

	void adopt(std::unique_ptr<Worker> worker) { _workers.push_back(std::move(worker)); }

	std::size_t threads() const { return _workers.size(); }

	/* Runs all workers until done(elapsed seconds) holds (asked every
	 * 10 ms); the seconds they ran. */
	double run(std::function<bool(double)> const &done);

	/* finish() of every worker, in turn. */
	void finish();
};

/* Prints a line of figures: "[ soak ] <what>: <text> (<build>)". */
void report(std::string const &what, std::string const &text);

/* "8 threads, 41234 requests in 3.0 s (13745/s), 52.1 MB checked" */
std::string figures(Crew &crew, double seconds);

} // namespace Zil::Soak

#endif
