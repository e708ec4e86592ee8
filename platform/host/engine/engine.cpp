/*
 * The engine thread and its queue of batches.
 */
#include "host/engine/engine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <thread>

#include "host/base/settings.h"
#include "host/base/spin.h"
#include "host/capture/capture.h"
#include "host/engine/engine_batch.h"

namespace Gpu::Engine
{

namespace
{

struct State {
	std::mutex mutex;
	std::condition_variable work;
	std::condition_variable idle;
	std::deque<Engine_job> queue;
	std::uint64_t pending = 0; /* submitted, not completed */
	bool started = false;
	bool sleeping = false; /* the thread waits for 'work' */
	/* queue.size(), for the thread's look for the next batch */
	std::atomic<std::size_t> queued{0};
	std::atomic<std::int64_t> delay_us{0};
	pthread_t thread{}; /* once started */

	/* held while a job runs, so that a fork finds no job half-run */
	std::mutex running;

	State *parent = nullptr; /* the state this one replaced in a child of fork */
};

/*
 * Lives past static destruction: the thread may still run at exit. A child
 * of fork gets a fresh one (the parent's thread does not exist there), and
 * only its one thread runs then.
 */
State *current = nullptr;

State &state()
{
	static State *first = current = new State;
	(void)first;
	return *current;
}

/* What the capture learns of a batch's end. */
Orvane::Host::Capture::Outcome capture_outcome(std::optional<Batch_outcome> const &outcome)
{
	Orvane::Host::Capture::Outcome o;
	if (outcome && outcome->kind != Batch_outcome::Kind::COMPLETED) {
		o.fault = &outcome->message;
		o.hang = outcome->kind == Batch_outcome::Kind::HANG;
		o.fault_address = outcome->address;
		o.reached = outcome->reached ? &*outcome->reached : nullptr;
	}
	return o;
}

/* Runs the job's batch and reports its completion. */
void run(Engine_job const &job) noexcept
{
	Engine_completion &completion = *job.completion;
	{
		Engine_completion::Hold const hold = completion.hold();
		std::optional<Batch_outcome> outcome;
		if (hold.live) {
			Orvane::Host::Capture::Scope capture(job);
			try {
				outcome = run_batch(job);
			} catch (...) {
				/* out of host memory for the outcome; the batch completes */
				outcome.reset();
			}
			capture.done(capture_outcome(outcome));
		}
		completion.completed(job.seqno, outcome ? &*outcome : nullptr);
	}
	completion.signal();
}

/*
 * A batch that comes right after the last one completed (its client saw
 * the completion without sleeping and submits at once) is taken without
 * a wake-up: the thread looks at the queue for a bounded while before it
 * goes to sleep.
 */
void look_for_next(State &s, std::int64_t bound_ns)
{
	if (bound_ns <= 0)
		return;
	Orvane::Host::Spin::until([&] { return s.queued.load(std::memory_order_acquire) != 0; },
	                          Orvane::Host::Spin::now_ns() + bound_ns);
}

void loop(State &s)
{
	for (;;) {
		Engine_job job;
		{
			std::unique_lock<std::mutex> lock(s.mutex);
			if (s.queue.empty()) {
				s.sleeping = true;
				s.work.wait(lock, [&] { return !s.queue.empty(); });
				s.sleeping = false;
			}
			job = std::move(s.queue.front());
			s.queue.pop_front();
			s.queued.store(s.queue.size(), std::memory_order_relaxed);
		}
		std::int64_t const delay = s.delay_us.load(std::memory_order_relaxed);
		if (delay > 0)
			std::this_thread::sleep_for(std::chrono::microseconds(delay));

		std::int64_t look_ns;
		{
			std::lock_guard<std::mutex> running(s.running);
			run(job);
			job = Engine_job{}; /* the submitter may end here, outside the queue's lock
			                     */
			/* read here, where a fork never finds the thread */
			look_ns = std::int64_t(Orvane::Host::Settings::gpu_engine_spin_us()) * 1000;
		}
		{
			std::lock_guard<std::mutex> guard(s.mutex);
			if (--s.pending == 0)
				s.idle.notify_all();
		}
		look_for_next(s, look_ns);
	}
}

/* Starts the thread with every signal blocked; called with the lock held. */
void start(State &s)
{
	sigset_t all, old;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &old);
	try {
		std::thread thread(loop, std::ref(s));
		s.thread = thread.native_handle();
		thread.detach();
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
	bool wake;
	{
		std::lock_guard<std::mutex> guard(s.mutex);
		if (!s.started)
			start(s);
		s.queue.push_back(std::move(job));
		s.queued.store(s.queue.size(), std::memory_order_release);
		s.pending++;
		wake = s.sleeping;
	}
	if (wake)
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

std::optional<clockid_t> cpu_clock()
{
	State &s = state();
	pthread_t thread;
	{
		std::lock_guard<std::mutex> guard(s.mutex);
		if (!s.started)
			return std::nullopt;
		thread = s.thread;
	}
	clockid_t clock;
	if (pthread_getcpuclockid(thread, &clock) != 0)
		return std::nullopt;
	return clock;
}

namespace Fork
{

void hold_engine()
{
	state().running.lock();
}

void release_engine()
{
	state().running.unlock();
}

void hold_queue()
{
	state().mutex.lock();
}

void release_queue()
{
	state().mutex.unlock();
}

void restart()
{
	State &old = state();
	old.mutex.unlock();
	old.running.unlock();
	/* the old state's condition variables may count waiters that do not
	 * exist here: it stays as it is, holding the parent's jobs */
	State *fresh = new (std::nothrow) State;
	if (!fresh) {
		/* out of host memory: the old state starts again instead */
		old.started = false;
		old.sleeping = false;
		old.pending = 0;
		return;
	}
	fresh->parent = &old;
	fresh->delay_us.store(old.delay_us.load(std::memory_order_relaxed),
	                      std::memory_order_relaxed);
	current = fresh;
}

void drop_parent_jobs() noexcept
{
	State &s = state();
	State &old = s.parent ? *s.parent : s;
	old.queue.clear();
}

} // namespace Fork

} // namespace Gpu::Engine
