/*
 * The host platform across fork: handlers that hold the /dev/gpu plugin,
 * the engine, every live session, the engine's queue and the GPU service
 * (in the order in which the host takes those locks) while the process
 * forks, so that neither side finds one of them held by a thread it does
 * not have. The parent goes on as before. In the child the engine starts
 * afresh with its first submission, the parent's queued batches are
 * dropped (they are the parent's to run), and the sessions it inherited
 * stay the parent's: they share their information blocks and pipes with
 * it and execute nothing in the child. Sessions the child opens work as
 * in any process.
 *
 * Fork handlers that a client of the platform installs after its first
 * session opened run their prepare step before these (prepare handlers
 * run in the reverse order of their installation), so a client lock taken
 * there comes before every lock of the host, as in the client's requests.
 */
#ifndef ORVANE_HOST_FORK_GUARD_H
#define ORVANE_HOST_FORK_GUARD_H

namespace Gpu::Fork_guard
{

/* Installs the handlers; once per process, before the first session. */
void install();

} // namespace Gpu::Fork_guard

#endif
