/*
 * Capture of executions: what the engine ran, kept for decoding and replay
 * (docs/capture-format.md, the guide's "Seeing what the GPU did").
 *
 * The engine opens a Scope around each batch it runs, on its thread with
 * the session's lock held, and tells it the outcome. With a capture
 * directory set, the scope records the context, sequence number, batch
 * address and every mapping of the address space with its contents before
 * and the digest of its contents after the batch, and the context's
 * registers before it, and writes it to the
 * process's capture file (or, with on_fault, keeps the last executions in
 * memory and writes them when one faults or hangs). Without any setting it
 * costs a lock and a count, except after a fault or hang: then it keeps the
 * process's error state, the last such execution with its batch and the
 * contents of the mappings it reached (all of them when it reached more
 * than the engine notes) as the fault left them. Nothing here reaches the
 * backend. A capture file that cannot be written gives one error line and
 * capturing stops; the execution goes on.
 */
#ifndef ORVANE_HOST_CAPTURE_H
#define ORVANE_HOST_CAPTURE_H

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/capture_snapshots.h"
#include "host/capture/capture_writer.h"
#include "host/engine/engine.h"

namespace Orvane::Host::Capture
{

struct Config {
	std::string dir{}; /* empty: no capture */
	std::uint64_t first = 1;
	std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
	std::uint64_t on_fault = 0; /* 0: every execution goes to the file */
};

/* The settings' configuration (ORVANE_CAPTURE, _EXECS, _ON_FAULT) until
 * configure() replaces it. */
Config config();

/* Starts capturing afresh with 'config': the file of an earlier one is
 * closed, executions count from 1 again. The error state stays. */
void configure(Config const &config);

/* How a batch ended. */
struct Outcome {
	std::string const *fault = nullptr; /* null: completed */
	bool hang = false;
	std::optional<std::uint64_t> fault_address{}; /* GPU address of the dword */
	/* an address in each mapping the batch reached; null: any of them */
	std::vector<std::uint64_t> const *reached = nullptr;
};

class Scope
{
	std::unique_lock<std::mutex> _lock;
	Gpu::Engine_job const &_job;
	std::uint64_t _number = 0;
	bool _recording = false;
	Exec_record _record{};
	std::vector<Snapshot_ref> _before{};
	Snapshot_ref _registers{}; /* the context's before the batch */

	void _record_mappings();

public:
	/* Before the batch of 'job' runs; the job outlives the scope. */
	explicit Scope(Gpu::Engine_job const &job);

	Scope(Scope const &) = delete;
	Scope &operator=(Scope const &) = delete;

	/* After it ran. Never raises. */
	void done(Outcome const &outcome) noexcept;
};

/* Whether the process keeps an error state, and writing it to a capture
 * file at path: empty on success, else what went wrong. */
bool has_error_state();
std::string write_error_state(std::string const &path);

/* The error state's execution record, for tests. */
std::optional<Exec_record> error_state();

/* Forgets the error state (tests). */
void clear_error_state();

} // namespace Orvane::Host::Capture

#endif
