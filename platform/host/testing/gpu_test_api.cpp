/*
 * The host GPU service's test API.
 */
#include "host/capture/capture_config.h"
#include "host/engine/engine.h"
#include "host/gpu/gpu_host_session.h"
#include "host/vfs/gpu_node_plugin.h"
#include "host/gpu/gpu_profile.h"
#include "host/gpu/gpu_service.h"
#include "host/base/settings.h"
#include "host/testing/test_gpu.h"

namespace Orvane::Host::Test_gpu
{

namespace
{

// Builds one test-side snapshot. The state is copied once, so later work by the engine does not
// change the result. The descriptor comes from a separate search of the plugin's nodes under the
// plugin's lock, and is -1 for a session that no open node holds.
Session view(Gpu::Host_session &host)
{
	Gpu::Host_session::State const s = host.state();
	// The values are positional and follow the declaration order of Session, so a field added
	// there needs its place here. The three empty braces are calls, raised and faults, filled
	// below; the 0 is fault_count, counted below.
	Session v{s.id,        s.label,     Gpu::Node_plugin::descriptor(host),
	          s.ram_quota, s.ram_used,  s.cap_quota,
	          s.caps_used, {},          {},
	          {},          s.submitted, s.completed,
	          s.vram,      s.mappings,  s.page_tables,
	          0,           s.hangs,     s.user_interrupts};
	for (std::size_t i = 0; i < Gpu::op_count; i++) {
		v.calls[i] = s.counts.calls[i];
		v.raised[i] = s.counts.raised[i];
	}
	for (auto const &f : s.faults) {
		v.faults.push_back({f.seqno, f.message, f.hang});
		// The negated flag adds 1 for a plain fault and 0 for a hang: three records with one hang
		// among them give a fault_count of 2, while hang_count comes from the state.
		v.fault_count += !f.hang;
	}
	return v;
}

} // namespace

Session session(Gpu::Connection const &connection)
{
	return view(*connection.impl());
}

void load_registers(Gpu::Connection const &connection, std::vector<Register> const &registers)
{
	connection.impl()->load_registers(registers);
}

std::optional<Session> node_session(int fd)
{
	// The shared pointer keeps the session alive while view reads it, even if another thread
	// closes the node meanwhile. A number whose node has gone stale gives nothing.
	auto host = Gpu::Node_plugin::session(fd);
	if (!host)
		return std::nullopt;
	return view(*host);
}

std::vector<Session> sessions()
{
	std::vector<Session> result;
	for (auto const &host : Gpu::Service::live_sessions())
		result.push_back(view(*host));
	return result;
}

Budget budget()
{
	Gpu::Service::Budget const b = Gpu::Service::budget();
	// The remainders are computed from the same copy b as the totals, so the six numbers belong
	// together.
	return {b.ram_budget, b.ram_used, b.ram_left(), b.cap_budget, b.caps_used, b.caps_left()};
}

void set_ram_budget(std::uint64_t bytes)
{
	Settings::set_ram_budget(bytes);
}
void set_cap_budget(std::uint64_t caps)
{
	Gpu::Service::set_cap_budget(caps);
}

Gpu::Info default_profile()
{
	return Gpu::Profile::default_profile();
}
Gpu::Info profile()
{
	return Gpu::Profile::current();
}
void set_profile(Gpu::Info const &profile)
{
	Gpu::Profile::set(profile);
}

bool dev_gpu()
{
	return Settings::dev_gpu();
}
void set_dev_gpu(bool offered)
{
	Settings::set_dev_gpu(offered);
}

void set_node_info_attached(bool attached)
{
	Gpu::Node_plugin::set_attach_info(attached);
}

void set_node_sessions_found(bool found)
{
	Gpu::Node_plugin::set_lookups_find(found);
}

void set_engine_delay(std::chrono::microseconds delay)
{
	Gpu::Engine::set_delay(delay);
}

std::optional<clockid_t> engine_cpu_clock()
{
	return Gpu::Engine::cpu_clock();
}

void set_hang_limit(std::chrono::milliseconds limit)
{
	// The limit must not be negative: the cast would turn -1 ms into the largest 64-bit number.
	Settings::set_gpu_hang_ms(std::uint64_t(limit.count()));
}

void set_skip_unsimulated(bool skip)
{
	Settings::set_gpu_skip_unsimulated(skip);
}

void wait_idle()
{
	Gpu::Engine::wait_idle();
}

void inject(Op op, unsigned nth, Raise what)
{
	// Session id 0 means no restriction; ids count from 1, so it names no session.
	Gpu::Service::inject(op, nth, what, 0);
}

void inject(Op op, unsigned nth, Raise what, Gpu::Connection const &only)
{
	Gpu::Service::inject(op, nth, what, only.impl()->id());
}

void inject_node(Op op, unsigned nth, Raise what, int fd)
{
	auto host = Gpu::Node_plugin::session(fd);
	// For a descriptor that is no open node nothing is injected, and the caller is not told.
	if (host)
		Gpu::Service::inject(op, nth, what, host->id());
}

void inject_every(Op op, unsigned nth, Raise what)
{
	Gpu::Service::inject_every(op, nth, what);
}

void inject_from(Op op, unsigned nth, Raise what)
{
	Gpu::Service::inject_from(op, nth, what);
}

void clear_injections()
{
	Gpu::Service::clear_injections();
}

std::uint64_t calls(Op op)
{
	return Gpu::Service::calls(op);
}

std::uint64_t injections_raised()
{
	return Gpu::Service::injections_raised();
}

void fail_address_space_allocation(unsigned nth)
{
	Gpu::Address_space::fail_allocation(nth);
}

// The order matters. Injections, failing allocations and the delay go first, so that the remaining
// batches run unhindered; the wait then lets them finish before the profile changes and the
// observations are cleared, or a late batch could leave its faults in the next test's counts.
void reset()
{
	Gpu::Service::clear_injections();
	Gpu::Address_space::fail_allocation(0);
	Gpu::Engine::set_delay(std::chrono::microseconds(0));
	Gpu::Engine::wait_idle();
	Gpu::Service::set_cap_budget(Gpu::Service::default_cap_budget);
	Gpu::Profile::set(Gpu::Profile::default_profile());
	Gpu::Node_plugin::set_attach_info(true);
	Gpu::Node_plugin::set_lookups_find(true);
	/* the budget and /dev/gpu back to the environment's, the rest kept */
	std::string const vfs_root = Settings::vfs_root();
	std::string const sysctl = Settings::sysctl();
	// This resets the hang limit and the skipping of unsimulated commands too. It would also drop
	// the VFS root and the sysctl setting, hence the copies taken before and put back after.
	Settings::reset();
	Settings::set_vfs_root(vfs_root);
	Settings::set_sysctl(sysctl);
	for (auto const &host : Gpu::Service::live_sessions())
		host->reset_observations();
	/* capturing as the environment says, from execution 1 */
	Capture::configure(Capture::from_settings());
	Capture::clear_error_state();
}

} // namespace Orvane::Host::Test_gpu
