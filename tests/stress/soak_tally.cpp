/*
 * The soak tests' tally and settings.
 */
#include "soak_tally.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zil_backend.h"

namespace Zil::Soak
{

// Settles how long a soak runs and under which build name it reports, and counts the requests and
// mismatches of its threads. The counters are atomics, while the errno counts and problem texts
// share one mutex and are handed out as copies.
double seconds()
{
	char const *text = std::getenv("ZIL_SOAK_SECONDS");
	if (text && *text) {
		char *end = nullptr;
		double const value = std::strtod(text, &end);
		// The whole text must be a positive number: "2.5" gives 2.5, while "5s" and "0" fall back
		// to 3.
		if (end && !*end && value > 0)
			return value;
	}
	return 3.0;
}

char const *build_name()
{
#if defined(__SANITIZE_THREAD__)
	return "ThreadSanitizer";
#elif defined(__SANITIZE_ADDRESS__)
	return "AddressSanitizer+UBSan";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
	return "ThreadSanitizer";
#elif __has_feature(address_sanitizer)
	return "AddressSanitizer+UBSan";
#else
	return "release";
#endif
#else
	return "release";
#endif
}

void Tally::_failed(int err)
{
	failed++;
	if (err == 0 || err == EINTR || err == EAGAIN)
		indefinite++;
	std::lock_guard<std::mutex> guard(_mutex);
	_errnos[err]++;
}

int Tally::call(unsigned long code, void *arg)
{
	requests++;
	// Cleared first, so a failure that sets no errno is recorded as 0 and not as a stale value.
	errno = 0;
	int const result = orvane_ioctl(-1, code, arg);
	int const err = errno;
	if (result != 0)
		_failed(err);
	// Recording a failure takes a lock and may allocate, either of which can change errno, so the
	// request's own value is put back.
	errno = err;
	return result;
}

int Tally::unmap(void *address, std::size_t length)
{
	requests++;
	errno = 0;
	int const result = zil_munmap(address, length);
	int const err = errno;
	if (result != 0)
		_failed(err);
	errno = err;
	return result;
}

void Tally::mismatch(std::string const &what)
{
	wrong++;
	std::lock_guard<std::mutex> guard(_mutex);
	// Every mismatch is counted, but only the first ten texts are kept.
	if (_problems.size() < 10)
		_problems.push_back(what);
}

std::map<int, std::uint64_t> Tally::errnos()
{
	std::lock_guard<std::mutex> guard(_mutex);
	return _errnos;
}

std::vector<std::string> Tally::problems()
{
	std::lock_guard<std::mutex> guard(_mutex);
	return _problems;
}

std::string Tally::errno_text()
{
	std::string text;
	for (auto const &[err, count] : errnos()) {
		if (!text.empty())
			text += ", ";
		// strerrorname_np gives null for a number it does not know; the number itself is printed
		// then.
		char const *name = err == 0 ? "0" : strerrorname_np(err);
		text += (name ? name : std::to_string(err)) + std::string(" x") +
		        std::to_string(count);
	}
	return text.empty() ? "none" : text;
}

} // namespace Zil::Soak
