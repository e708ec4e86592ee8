/*
 * The GPU service of the host platform: one per process. It keeps the
 * component's budget that session quotas are paid from, the list of live
 * sessions, and the exceptions that the test API asked to raise at the n-th
 * call of an operation. Any thread; its lock is never held while a
 * session's lock is taken.
 */
#ifndef ORVANE_HOST_GPU_SERVICE_H
#define ORVANE_HOST_GPU_SERVICE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "orvane/gpu_session.h"
#include "host/base/settings.h"
#include "host/gpu/gpu_ops.h"

namespace Gpu
{

using Host_session = Connection::Impl;

namespace Service
{

/* Capabilities the component may move into its sessions unless the
 * setting ORVANE_CAP_BUDGET says otherwise: 32 per session (its initial
 * quota), so 2047 contexts besides the main session, fewer when sessions
 * upgraded their capability quota. */
constexpr std::uint64_t default_cap_budget = Orvane::Host::Settings::default_cap_budget;

struct Budget {
	std::uint64_t ram_budget, ram_used;
	std::uint64_t cap_budget, caps_used;

	std::uint64_t ram_left() const { return ram_used < ram_budget ? ram_budget - ram_used : 0; }
	std::uint64_t caps_left() const
	{
		return caps_used < cap_budget ? cap_budget - caps_used : 0;
	}
};

/* Moves quota out of the budget; raises Orvane::Out_of_ram or
 * Orvane::Out_of_caps (and takes nothing) when it does not cover both. */
void reserve(std::uint64_t ram, std::uint64_t caps);
void release(std::uint64_t ram, std::uint64_t caps);

Budget budget();
/* The setting ORVANE_CAP_BUDGET, replaced. */
void set_cap_budget(std::uint64_t caps);

/* Live sessions, by an id from 1 on in opening order. */
std::uint64_t enroll(std::weak_ptr<Host_session> session);
void leave(std::uint64_t id);
std::vector<std::shared_ptr<Host_session>> live_sessions();

/* How many sessions have enrolled so far. */
std::uint64_t enrolled();

/* Around fork (after the sessions' locks): holds the service's lock and
 * returns enrolled(); frees it after fork. */
std::uint64_t fork_hold();
void fork_release();

/* Raise 'what' at the nth call of 'op' from now, counted over all sessions
 * (session 0) or one; once. */
void inject(Op op, unsigned nth, Raise what, std::uint64_t session = 0);
/* The same at every nth call of 'op' from now on, until cleared. */
void inject_every(Op op, unsigned nth, Raise what);
/* The same at the nth call of 'op' from now and at every later one, until
 * cleared. */
void inject_from(Op op, unsigned nth, Raise what);
void clear_injections();

/* Calls of 'op' over all sessions, over the process's life. */
std::uint64_t calls(Op op);

/* Injected exceptions raised so far, over the process's life. */
std::uint64_t injections_raised();

/* Raises a pending injection that this call triggers. */
void check_injection(Op op, std::uint64_t session);

} // namespace Service
} // namespace Gpu

#endif
