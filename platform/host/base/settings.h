/*
 * Settings of the host platform, read once from the environment on first
 * use; the test API can replace each value at any time. Every value is
 * read strictly (host/base/settings_read.h): a value that cannot be read
 * gives one error line naming the variable, its text and what it takes,
 * is a problem of the settings, and the platform does not start
 * (orvane_host_start() returns -EINVAL; the main GPU session cannot be
 * opened). docs/guide.md lists every setting with type, unit, default,
 * bounds and an example.
 *
 *   ORVANE_VFS_ROOT    absolute path of the host directory standing for the
 *                      VFS root (default $TMPDIR/orvane-vfs-<uid>, /tmp
 *                      without TMPDIR, created on demand)
 *   ORVANE_DEV_GPU     switch: off, the VFS offers no /dev/gpu (default on)
 *   ORVANE_RAM_BUDGET  size: bytes the component may move into its
 *                      sessions by upgrades (default 8G)
 *   ORVANE_SYSCTL      system variables, name=value pairs separated by ';'
 *   ORVANE_LOG         where log lines go: stderr, off, or a file path with
 *                      a '/' (a relative one from the current directory at
 *                      the time the settings are read)
 *   ORVANE_GPU_HANG_MS number of milliseconds, 1 to 2^32: a batch running
 *                      longer is ended as a hang (default 2500, the
 *                      heartbeat interval of real drivers)
 *   ORVANE_GPU_UNSIMULATED  fault or skip: what the engine does with a
 *                      command it does not execute (default fault)
 *   ORVANE_CPU_MAPPINGS number, 0 to 2^31: the most buffers CPU-mapped each
 *                      with a mapping of its own; buffers mapped beyond it
 *                      share their chunk's mapping (default seven eighths
 *                      of the host's vm.max_map_count)
 *   ORVANE_CAPTURE     a directory: every execution is captured to a file
 *                      of the process there (default: no capture)
 *   ORVANE_CAPTURE_EXECS  FIRST-LAST or N: only those executions
 *   ORVANE_CAPTURE_ON_FAULT  number of executions, 1 to 2^20: the last ones
 *                      stay in memory and are written when one faults or
 *                      hangs
 *   ORVANE_GPU_COMPLETE_SPIN_US  number of microseconds, 0 to 10000: how
 *                      long a completion query waits for a batch just
 *                      handed to the engine before it answers "not yet"
 *                      (default 10; 0: it answers at once)
 *   ORVANE_GPU_ENGINE_SPIN_US  number of microseconds, 0 to 10000: how
 *                      long the engine looks for the next batch after it
 *                      finished one before it sleeps (default 8; 0: it
 *                      sleeps at once)
 *   ORVANE_CAP_BUDGET  number of capabilities, 1 to 2^32: what the
 *                      component may move into its sessions (default
 *                      65536; 32 per session, so 2047 contexts)
 *
 * A setting of its own: a member of Values and a line of from_environment
 * in settings.cpp, a getter and a setter here, a row in the guide.
 */
#ifndef ORVANE_HOST_SETTINGS_H
#define ORVANE_HOST_SETTINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/base/settings_read.h"

namespace Orvane::Host::Settings
{

/* Where the log lines go. */
struct Log_target {
	enum class Kind { standard_error, file, off };
	Kind kind;
	std::string path; /* absolute, for a file */
};

/* Capabilities of the component's budget by default. */
constexpr std::uint64_t default_cap_budget = 65536;

std::string vfs_root();
bool dev_gpu();
std::uint64_t ram_budget();
std::string sysctl();
Log_target log_target();
std::uint64_t gpu_hang_ms();
bool gpu_skip_unsimulated();
/* nothing: the default, from the host's limit */
std::optional<std::uint64_t> cpu_mappings();
std::string capture_dir(); /* empty: no capture */
Range capture_execs();
std::uint64_t capture_on_fault(); /* 0: every execution written at once */
std::uint64_t gpu_complete_spin_us();
std::uint64_t gpu_engine_spin_us();
std::uint64_t cap_budget();

/* The values that cannot be read, in the order of the table; each was
 * logged once when the settings were read. Empty when all can be read. */
std::vector<Problem> problems();

/* Each setter also forgets the problem of its variable. */
void set_vfs_root(std::string const &path);
void set_dev_gpu(bool const &offered);
void set_ram_budget(std::uint64_t const &bytes);
void set_sysctl(std::string const &pairs);
void set_log_target(Log_target const &target);
void set_gpu_hang_ms(std::uint64_t const &ms);
void set_gpu_skip_unsimulated(bool const &skip);
void set_cpu_mappings(std::optional<std::uint64_t> const &most);
void set_capture_dir(std::string const &dir);
void set_capture_execs(Range const &range);
void set_capture_on_fault(std::uint64_t const &executions);
void set_gpu_complete_spin_us(std::uint64_t const &us);
void set_gpu_engine_spin_us(std::uint64_t const &us);
void set_cap_budget(std::uint64_t const &caps);

/* Back to the values of the environment, read anew (problems logged anew). */
void reset();

} // namespace Orvane::Host::Settings

#endif
