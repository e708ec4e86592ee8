/*
 * What the soak tests share: how long each runs, and the tally of the
 * requests their threads make and of the data they check.
 *
 * Every request of a soak goes through Tally::call (or Tally::unmap), which
 * counts it and keeps the errno of each failure; a request that fails with
 * 0, EINTR or EAGAIN counts as indefinite, since no caller can act on it.
 * Data that does not read back as written counts as wrong, with the first
 * few problems kept as texts. Thread safe.
 */
#ifndef ZIL_TEST_SOAK_TALLY_H
#define ZIL_TEST_SOAK_TALLY_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Zil::Soak
{

/* Seconds a soak runs: ZIL_SOAK_SECONDS, else 3. */
double seconds();

/* The build the figures come from, for the lines the soaks print. */
char const *build_name();

class Tally
{
	std::mutex _mutex;
	std::map<int, std::uint64_t> _errnos;
	std::vector<std::string> _problems;

	void _failed(int err);

public:
	std::atomic<std::uint64_t> requests{0};
	std::atomic<std::uint64_t> failed{0};
	std::atomic<std::uint64_t> indefinite{0};
	std::atomic<std::uint64_t> wrong{0};
	std::atomic<std::uint64_t> dwords_checked{0};

	/* orvane_ioctl of the request; errno is the request's. */
	int call(unsigned long code, void *arg);

	/* zil_munmap of a CPU mapping. */
	int unmap(void *address, std::size_t length);

	void mismatch(std::string const &what);

	/* The errnos of failed requests with their counts, and the problems. */
	std::map<int, std::uint64_t> errnos();
	std::vector<std::string> problems();

	/* "EINVAL x3, ENOMEM x1" */
	std::string errno_text();
};

/* Time since construction, in seconds. */
class Stopwatch
{
	std::chrono::steady_clock::time_point const _start = std::chrono::steady_clock::now();

public:
	double elapsed() const
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start)
		        .count();
	}
};

} // namespace Zil::Soak

#endif
