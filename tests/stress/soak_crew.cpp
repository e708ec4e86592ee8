/*
 * Running a crew of soak workers.
 */
#include "soak_crew.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace Zil::Soak
{

// Runs each worker on a thread of its own, polls the caller's condition, then sets one shared stop
// flag and joins, so no worker is still running when the call returns. Releasing what the workers
// hold is the separate finish step on the calling thread, which lets a test switch injected faults
// off in between.
double Crew::run(std::function<bool(double)> const &done)
{
	std::atomic<bool> stop{false};
	Stopwatch const watch;
	std::vector<std::thread> threads;
	for (auto &worker : _workers)
		threads.emplace_back([&stop, w = worker.get()] { w->run(stop); });
	while (!done(watch.elapsed()))
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	stop = true;
	for (auto &thread : threads)
		thread.join();
	// Taken after the joins, so it includes the rounds that were still under way when the flag was
	// set.
	return watch.elapsed();
}

void Crew::finish()
{
	for (auto &worker : _workers)
		worker->finish();
}

void report(std::string const &what, std::string const &text)
{
	std::printf("[ soak ] %s: %s (%s)\n", what.c_str(), text.c_str(), build_name());
	std::fflush(stdout);
}

std::string figures(Crew &crew, double seconds)
{
	char text[200];
	std::uint64_t const requests = crew.tally.requests;
	// Dwords become megabytes of 1e6 bytes: 13025000 dwords print as 52.1 MB.
	std::snprintf(text, sizeof(text),
	              "%zu threads, %llu requests in %.1f s (%.0f/s), %.1f MB checked",
	              crew.threads(), static_cast<unsigned long long>(requests), seconds,
	              seconds > 0 ? double(requests) / seconds : 0.0,
	              double(crew.tally.dwords_checked.load()) * 4 / 1e6);
	return text;
}

} // namespace Zil::Soak
