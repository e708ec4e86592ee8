/*
 * The engine of the simulated GPU: the one thread of the host platform. It
 * takes submitted batches in submission order, runs each in its session
 * (Host_session::run_batch) and lets the session signal its completion.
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
#include <string>

#include "platform/gpu_session.h"
#include "platform/host/gpu_memory.h"

namespace Gpu
{

class Host_session;

struct Engine_job {
	std::shared_ptr<Host_session> session;
	Sequence_number seqno = 0;
	std::shared_ptr<Host_memory> batch{}; /* null when 'fault' is set */
	std::uint64_t offset = 0;
	std::string fault{}; /* the submission itself was faulty */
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
