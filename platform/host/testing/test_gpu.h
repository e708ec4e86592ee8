/*
 * Test API of the host GPU service: what tests see of the simulated GPU
 * and how they steer it.
 *
 * Sessions are seen through a Gpu::Connection, a /dev/gpu descriptor, or
 * the list of all live sessions: their quota, the calls of each operation
 * (and how many of them raised), the recorded faults, the sequence numbers
 * submitted and completed, and their VRAM and mappings. Tests can shrink the
 * budget, install a second device profile, hide /dev/gpu, slow the engine,
 * and make the n-th (or every n-th) call of an operation raise a chosen
 * exception. reset() undoes all steering and clears the observations of
 * live sessions. Any thread.
 */
#ifndef ORVANE_HOST_TEST_GPU_H
#define ORVANE_HOST_TEST_GPU_H

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvane/gpu_info.h"
#include "orvane/gpu_session.h"
#include "host/gpu/gpu_ops.h"

namespace Orvane::Host::Test_gpu
{

using Gpu::Op;
using Gpu::Raise;

struct Fault {
	Gpu::Sequence_number seqno;
	std::string message;
	bool hang; /* ended as a hang */
};

struct Session {
	std::uint64_t id; /* from 1, in opening order */
	std::string label;
	int fd; /* its /dev/gpu descriptor, or -1 */

	std::uint64_t ram_quota, ram_used;
	std::uint64_t cap_quota, caps_used;

	std::uint64_t calls[Gpu::op_count];  /* by Op */
	std::uint64_t raised[Gpu::op_count]; /* calls that raised */

	std::vector<Fault> faults;
	Gpu::Sequence_number submitted, completed;
	std::size_t vram;        /* allocations and imports */
	std::size_t mappings;    /* GPU mappings */
	std::size_t page_tables; /* page table pages in use */

	/* of the context's batches: faults (hangs not counted) and hangs among
	 * 'faults', and the user interrupts they raised */
	std::uint64_t fault_count, hang_count, user_interrupts;

	std::uint64_t count(Op op) const { return calls[unsigned(op)]; }
	std::uint64_t raised_count(Op op) const { return raised[unsigned(op)]; }
	std::uint64_t ram_left() const { return ram_quota - ram_used; }
	std::uint64_t caps_left() const { return cap_quota - caps_used; }
};

/* The session of a connection, of a /dev/gpu descriptor (nothing for any
 * other descriptor), and all live sessions in opening order. */
Session session(Gpu::Connection const &connection);
std::optional<Session> node_session(int fd);
std::vector<Session> sessions();

struct Budget {
	std::uint64_t ram_budget, ram_used, ram_left;
	std::uint64_t cap_budget, caps_used, caps_left;
};

Budget budget();
void set_ram_budget(std::uint64_t bytes);
void set_cap_budget(std::uint64_t caps);

/* The profile that new sessions report in their information block. */
Gpu::Info default_profile();
Gpu::Info profile();
void set_profile(Gpu::Info const &profile);

/* Whether the VFS offers /dev/gpu. */
bool dev_gpu();
void set_dev_gpu(bool offered);

/* Whether connections that the plugin opens attach their information block. */
void set_node_info_attached(bool attached);

/* Whether vfs_gpu_connection finds the session of an open /dev/gpu file. */
void set_node_sessions_found(bool found);

/* Loads the register state that a list of (offset, value) dwords
 * describes (Engine_context::registers) into a connection's context, from
 * all zero, between its batches. */
using Register = std::pair<std::uint32_t, std::uint32_t>;
void load_registers(Gpu::Connection const &connection, std::vector<Register> const &registers);

/* The engine waits this long before each batch. */
void set_engine_delay(std::chrono::microseconds delay);

/* A batch running longer is ended as a hang (ORVANE_GPU_HANG_MS); commands
 * the engine does not execute are skipped instead of faulting
 * (ORVANE_GPU_UNSIMULATED=skip). reset() goes back to the settings of the
 * environment. */
void set_hang_limit(std::chrono::milliseconds limit);
void set_skip_unsimulated(bool skip);

/* The CPU-time clock of the engine thread; nothing before its first batch. */
std::optional<clockid_t> engine_cpu_clock();

/* Returns once the engine has completed every batch submitted. */
void wait_idle();

/* The nth call of op from now on (over all sessions, or only those of the
 * connection or descriptor) raises 'what' once, before it does anything. */
void inject(Op op, unsigned nth, Raise what);
void inject(Op op, unsigned nth, Raise what, Gpu::Connection const &only);
void inject_node(Op op, unsigned nth, Raise what, int fd);

/* Every nth call of op from now on (over all sessions) raises 'what',
 * until reset(). */
void inject_every(Op op, unsigned nth, Raise what);

/* The nth call of op from now on (over all sessions) and every later one
 * raise 'what', until reset(). */
void inject_from(Op op, unsigned nth, Raise what);

/* Ends every injection (once, repeating or onwards); the rest of the
 * steering stays. */
void clear_injections();

/* Injected exceptions raised so far, over the process's life. */
std::uint64_t injections_raised();

/* Calls of op over all sessions (closed ones too), over the process's
 * life. */
std::uint64_t calls(Op op);

/* The nth allocation of GPU mapping or page table bookkeeping from now on
 * (over all sessions) fails as the host allocator does (std::bad_alloc). */
void fail_address_space_allocation(unsigned nth);

/* Undoes all steering (budget, profile, /dev/gpu, engine delay, injections,
 * failing allocations, info attachment, session lookups), waits for the
 * engine, clears the counts and faults of live sessions, starts capturing
 * afresh as the environment says and forgets the error state. */
void reset();

} // namespace Orvane::Host::Test_gpu

#endif
