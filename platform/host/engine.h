/*
 * The engine of the simulated GPU: the one thread of the host platform. It
 * takes submitted jobs in submission order, runs the batch of each in the
 * job's address space and reports the job's completion to its submitter.
 * The thread starts with the first submission, blocks every signal (so a
 * write to a pipe whose reader went away cannot stop the process) and runs
 * until the process ends. A slowed engine waits a given delay before each
 * batch. Any thread may submit.
 */
#ifndef ORVANE_HOST_ENGINE_H
#define ORVANE_HOST_ENGINE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gpu_session.h"
#include "platform/host/gpu_address_space.h"
#include "platform/host/gpu_memory.h"

namespace Gpu
{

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

	/* Under the hold: 'fault' is what went wrong in a live submitter's
	 * batch, null when nothing did or the batch did not run. */
	virtual void completed(Sequence_number seqno, std::string const *fault) noexcept = 0;

	/* After the hold. */
	virtual void signal() noexcept = 0;

protected:
	~Engine_completion() = default;
};

struct Engine_job {
	Sequence_number seqno = 0;
	Address_space *space = nullptr;       /* owned by 'completion' */
	std::shared_ptr<Host_memory> batch{}; /* null when 'fault' is set */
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

} // namespace Engine
} // namespace Gpu

#endif
