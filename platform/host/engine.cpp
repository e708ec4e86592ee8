/*
 * The engine thread and its queue of batches.
 */
#include "platform/host/engine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <thread>

#include "platform/host/engine_batch.h"

namespace Gpu::Engine
{

namespace
{

struct State {
	std::mutex mutex;
	std::condition_variable work;
	std::condition_variable idle;
	std::deque<Engine_job> queue;
	std::atomic<std::size_t> queued{0}; /* queue.size(), readable without the lock */
	std::uint64_t pending = 0;          /* submitted, not completed */
	bool started = false;
	std::atomic<std::int64_t> delay_us{0};
};

/* Lives past static destruction: the thread may still run at exit. */
State &state()
{
	static State *s = new State;
	return *s;
}

/* Runs the job's batch and reports its completion. */
void run(Engine_job const &job) noexcept
{
	Engine_completion &completion = *job.completion;
	{
		Engine_completion::Hold const hold = completion.hold();
		std::optional<std::string> fault;
		if (hold.live) {
			try {
				if (!job.fault.empty())
					fault = job.fault;
				else
					fault = Batch_run(*job.space,
					                  job.batch->local() + job.offset,
					                  job.batch->size() - job.offset)
					                .run();
			} catch (...) {
				/* out of host memory for the fault; the batch completes */
				fault.reset();
			}
		}
		completion.completed(job.seqno, fault ? &*fault : nullptr);
	}
	completion.signal();
}

/*
 * Like a GPU that polls its ring for a while before it idles: a client that
 * submits again right after its completion finds the engine awake, which
 * spares a thread wake-up per batch. The poll is short and only follows a
 * batch, so an idle engine costs nothing.
 */
void poll_for_work(State &s)
{
	constexpr auto poll_time = std::chrono::microseconds(200);
	auto const until = std::chrono::steady_clock::now() + poll_time;
	while (s.queued.load(std::memory_order_acquire) == 0 &&
	       std::chrono::steady_clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#endif
	}
}

void loop(State &s)
{
	for (;;) {
		Engine_job job;
		{
			std::unique_lock<std::mutex> lock(s.mutex);
			s.work.wait(lock, [&] { return !s.queue.empty(); });
			job = std::move(s.queue.front());
			s.queue.pop_front();
			s.queued.store(s.queue.size(), std::memory_order_release);
		}
		std::int64_t const delay = s.delay_us.load(std::memory_order_relaxed);
		if (delay > 0)
			std::this_thread::sleep_for(std::chrono::microseconds(delay));

		run(job);
		job = Engine_job{}; /* the submitter may end here, outside the lock */

		{
			std::lock_guard<std::mutex> guard(s.mutex);
			if (--s.pending == 0)
				s.idle.notify_all();
		}
		poll_for_work(s);
	}
}

/* Starts the thread with every signal blocked; called with the lock held. */
void start(State &s)
{
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	try {
		std::thread(loop, std::ref(s)).detach();
	} catch (...) {
		/* the caller's own signals stay as they were */
		pthread_sigmask(SIG_SETMASK, &old, nullptr);
		throw;
	}
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	s.started = true;
}

} // namespace

void submit(Engine_job job)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	if (!s.started)
		start(s);
	s.queue.push_back(std::move(job));
	s.queued.store(s.queue.size(), std::memory_order_release);
	s.pending++;
	s.work.notify_one();
}

void wait_idle()
{
	State &s = state();
	std::unique_lock<std::mutex> lock(s.mutex);
	s.idle.wait(lock, [&] { return s.pending == 0; });
}

void set_delay(std::chrono::microseconds delay)
{
	state().delay_us.store(delay.count(), std::memory_order_relaxed);
}

std::chrono::microseconds delay()
{
	return std::chrono::microseconds(state().delay_us.load(std::memory_order_relaxed));
}

} // namespace Gpu::Engine
