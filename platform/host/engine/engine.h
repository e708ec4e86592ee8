/*
 * The engine of the simulated GPU: the one thread of the host platform. It
 * takes submitted jobs in submission order, runs the batch of each in the
 * job's address space and reports the job's completion to its submitter.
 * The thread starts with the first submission, blocks every signal (so a
 * write to a pipe whose reader went away cannot stop the process) and runs
 * until the process ends. When its queue is empty after a batch it looks
 * for the next one for ORVANE_GPU_ENGINE_SPIN_US (a batch submitted right
 * after the last one completed then needs no wake-up), and sleeps after
 * that until a submission wakes it: it never holds a CPU longer waiting
 * for work. A slowed engine waits a given delay before each batch. Any
 * thread may submit.
 *
 * Across fork: the host's fork handlers hold the engine (no batch runs) and
 * its queue while the process forks. The child has no engine thread: its
 * engine starts afresh with its first submission, and the jobs the parent
 * had queued are not the child's to run.
 */
#ifndef ORVANE_HOST_ENGINE_H
#define ORVANE_HOST_ENGINE_H

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvane/gpu_session.h"
#include "host/gpu/gpu_address_space.h"
#include "host/gpu/gpu_memory.h"

namespace Gpu
{

/* How a batch ended: completed, or ended by a fault or a hang. */
struct Batch_outcome {
	enum class Kind { COMPLETED, FAULT, HANG };
	Kind kind = Kind::COMPLETED;
	std::string message{}; /* of a fault or hang */
	std::string skipped{}; /* "NAME (count), ..." of unsimulated commands stepped over */
	std::optional<std::uint64_t> address{}; /* GPU address of the command that ended it */
	/* of a fault or hang: a GPU address in each mapping that the batch
	 * reached (fetched from, read or wrote), at most max_reached; none
	 * when it reached more */
	static constexpr unsigned max_reached = 16;
	std::optional<std::vector<std::uint64_t>> reached{};
};

/*
 * The submitter's side of a job (a session). The engine, on its thread and
 * in submission order: holds the submitter, runs the batch unless the hold
 * says the submitter ended, reports the completion under the hold, releases
 * the hold and then lets the submitter signal the completion.
 */
class Engine_completion
{
public:
	struct Hold {
		std::unique_lock<std::mutex> lock;
		bool live; /* false: the submitter ended, the batch does not run */
	};

	virtual Hold hold() = 0;

	/* Under the hold: 'outcome' is how a live submitter's batch ended,
	 * null when the batch did not run (or the host ran out of memory for
	 * the outcome). */
	virtual void completed(Sequence_number seqno, Batch_outcome const *outcome) noexcept = 0;

	/* After the hold. */
	virtual void signal() noexcept = 0;

protected:
	~Engine_completion() = default;
};

class Engine_context;

/* The batch starts in VRAM 'vram' at 'offset', which the engine finds
 * mapped in the job's address space. */
struct Engine_job {
	std::uint64_t session = 0; /* the submitter's id, for captures */
	Sequence_number seqno = 0;
	Address_space *space = nullptr;     /* owned by 'completion' */
	Engine_context *context = nullptr;  /* owned by 'completion' */
	Vram_id vram = 0;
	std::shared_ptr<Host_memory> batch{}; /* the VRAM; null when 'fault' is set */
	std::uint64_t offset = 0;
	std::string fault{}; /* the submission itself was faulty */
	std::shared_ptr<Engine_completion> completion{};
};

namespace Engine
{

void submit(Engine_job job);

/* Returns once no submitted batch is left to complete. */
void wait_idle();

void set_delay(std::chrono::microseconds delay);
std::chrono::microseconds delay();

/* The CPU-time clock of the engine thread; nothing before it started. */
std::optional<clockid_t> cpu_clock();

namespace Fork
{

/* Before fork, in this order around the other host locks: waits for the
 * running batch and holds the engine; then holds its queue. The releases
 * undo them in the parent. */
void hold_engine();
void hold_queue();
void release_queue();
void release_engine();

/* After fork, in the child: frees the locks and makes an engine that
 * starts with the next submission. The parent's queued jobs are dropped
 * afterwards, once the sessions' locks are free again (a job may hold the
 * last reference to its session). */
void restart();
void drop_parent_jobs() noexcept;

} // namespace Fork

} // namespace Engine
} // namespace Gpu

#endif
