/*
 * The fork handlers of the host GPU service.
 */
#include "host/base/fork_guard.h"

#include <memory>
#include <pthread.h>
#include <vector>

#include "host/engine/engine.h"
#include "host/gpu/gpu_host_session.h"
#include "host/gpu/gpu_service.h"
#include "host/vfs/gpu_node_plugin.h"

namespace Gpu::Fork_guard
{

namespace
{

/* The sessions held across the fork; lives past static destruction. */
std::vector<std::shared_ptr<Host_session>> &held()
{
	static auto *sessions = new std::vector<std::shared_ptr<Host_session>>;
	return *sessions;
}

void release_sessions(bool in_child)
{
	for (auto const &session : held())
		session->fork_release(in_child);
}

/* Releases, in the parent, what prepare holds after the engine: the
 * service, the queue and the listed sessions. */
void release_below_engine()
{
	Service::fork_release();
	Engine::Fork::release_queue();
	release_sessions(false);
}

/*
 * The /dev/gpu plugin's lock first (a request of the backend, which holds
 * the backend lock, takes it, and it is taken under no host lock), then
 * the engine (it takes a session's locks while it runs a batch),
 * then the sessions (a submission takes the queue's lock under its
 * session's), the queue, and the service last (a session takes its lock
 * under its own). A session that enrolled after the sessions were listed
 * may already hold its lock: list them again.
 */
void prepare()
{
	Node_plugin::fork_hold();
	Engine::Fork::hold_engine();
	for (;;) {
		std::uint64_t const seen = Service::enrolled();
		try {
			held() = Service::live_sessions();
		} catch (...) {
			held().clear(); /* out of host memory: hold what remains */
		}
		for (auto const &session : held())
			session->fork_hold();
		Engine::Fork::hold_queue();
		if (Service::fork_hold() == seen)
			return;
		release_below_engine();
	}
}

void parent()
{
	release_below_engine();
	Engine::Fork::release_engine();
	Node_plugin::fork_release();
	held().clear();
}

void child()
{
	Service::fork_release();
	Engine::Fork::restart();
	release_sessions(true);
	Node_plugin::fork_release();
	/* may end sessions, which takes the locks just freed */
	Engine::Fork::drop_parent_jobs();
	held().clear();
}

} // namespace

void install()
{
	pthread_atfork(prepare, parent, child);
}

} // namespace Gpu::Fork_guard
