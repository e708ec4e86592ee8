/*
 * Orvane::Mutex: a plain, non-recursive lock. Acquiring it twice from one
 * thread deadlocks; release must come from the thread that acquired it.
 */
#ifndef ORVANE_FRAMEWORK_MUTEX_H
#define ORVANE_FRAMEWORK_MUTEX_H

#include <mutex>

namespace Orvane
{

class Mutex
{
	std::mutex _mutex{};

public:
	Mutex() = default;
	Mutex(Mutex const &) = delete;
	Mutex &operator=(Mutex const &) = delete;

	void acquire() { _mutex.lock(); }
	void release() { _mutex.unlock(); }

	/* Holds the mutex for the lifetime of the guard. */
	class Guard
	{
		Mutex &_mutex;

	public:
		explicit Guard(Mutex &mutex) : _mutex(mutex) { _mutex.acquire(); }
		~Guard() { _mutex.release(); }
		Guard(Guard const &) = delete;
		Guard &operator=(Guard const &) = delete;
	};
};

} // namespace Orvane

#endif
