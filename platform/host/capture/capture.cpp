/*
 * The capture of executions: the recorder behind Scope, the ring of the
 * last executions for on_fault, and the process's error state.
 */
#include "host/capture/capture.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unistd.h>

#include "host/capture/capture_config.h"
#include "host/engine/engine_context.h"
#include "host/gpu/gpu_profile.h"
#include "orvane/log.h"

namespace Orvane::Host::Capture
{

namespace
{

/* An execution with the contents its record names. */
struct Kept {
	Exec_record record;
	// For a recorded execution, the contents before the batch, one per mapping; for an error
	// state, those after it, without the mappings that were over the budget.
	std::vector<Snapshot_ref> contents;
	Snapshot_ref registers{}; /* the context's, as Format::Register entries */
};

// The process-wide state of capturing, guarded by its mutex. A Scope that records holds the mutex
// from its constructor until it is destroyed, so recorded executions run one at a time and done()
// uses the recorder without locking again.
struct Recorder {
	std::mutex mutex;
	bool configured = false;
	Config config;
	std::uint64_t process = 0;
	std::uint64_t executions = 0;
	bool stopped = false; /* writing failed */
	Writer writer;
	Snapshots snapshots;
	std::deque<Kept> ring;

	// Closing the writer makes the next write() open a file again. The error state lives elsewhere
	// and is not touched.
	void restart(Config const &c)
	{
		config = c;
		configured = true;
		process = std::uint64_t(::getpid());
		executions = 0;
		stopped = false;
		writer.close();
		snapshots.clear();
		ring.clear();
	}

	/* Under the lock: the configuration read, and a fresh start in a child
	 * of fork, whose executions go to a file of its own. */
	void check()
	{
		// Settings are read only if nothing was configured before. A forked child keeps the
		// configuration it inherited, but drops the parent's ring and count.
		if (!configured)
			restart(from_settings());
		else if (!config.dir.empty() && process != std::uint64_t(::getpid()))
			restart(config);
	}

	// Numbers count executions from 1, the unrecorded ones included: with 3-5 the third, fourth
	// and fifth are recorded.
	bool wants(std::uint64_t number) const
	{
		return !config.dir.empty() && !stopped && number >= config.first &&
		       number <= config.last;
	}

	bool write(Kept const &kept);
};

Recorder &recorder()
{
	static Recorder *r = new Recorder; /* the engine may run at exit */
	return *r;
}

// Contents and registers go out before the execution record that refers to them by digest. The
// first failure ends the writing.
bool write_kept(Writer &writer, Kept const &kept)
{
	for (Snapshot_ref const &s : kept.contents)
		if (!writer.content(s->digest, s->bytes.data(), s->bytes.size()))
			return false;
	if (Snapshot_ref const &r = kept.registers;
	    r && !(writer.content(r->digest, r->bytes.data(), r->bytes.size()) &&
	           writer.registers(kept.record.exec.number, r->digest)))
		return false;
	return writer.execution(kept.record);
}

bool Recorder::write(Kept const &kept)
{
	if (stopped)
		return false;
	// The directory and file are made at the first write, so with on_fault set a process without a
	// fault leaves no file.
	if (!writer.is_open()) {
		std::string const failure = make_directory(config.dir);
		if (!failure.empty()) {
			stopped = true;
			Orvane::error("capture stopped: ", failure);
			return false;
		}
		writer.open(file_in(config.dir, process), process, Gpu::Profile::current());
	}
	// A failed open also ends up here: the writer is then not open, and its failure text goes into
	// the one error line. After that 'stopped' turns away each write until a restart.
	if (writer.is_open() && write_kept(writer, kept))
		return true;
	stopped = true;
	Orvane::error("capture stopped: ", writer.failure());
	return false;
}

// Has a mutex of its own because an execution that is not recorded has already released the
// recorder's. done() may take this one while holding the recorder's, so never take them in the
// opposite order.
struct Error_state {
	std::mutex mutex;
	std::optional<Kept> kept;
	// The profile at the time of the fault, so that a later write does not pick up another one.
	Gpu::Info info{};
};

Error_state &error_states()
{
	static Error_state *e = new Error_state;
	return *e;
}

/* Error states keep contents up to this many bytes; further mappings are
 * kept without. */
constexpr std::uint64_t error_state_bytes = 256ULL << 20;

void copy_digest(Format::Digest_bytes &to, Digest const &from)
{
	std::memcpy(to, from.data(), from.size());
}

// The digests and flags stay zero here; the callers fill in what they know.
Format::Mapping entry_of(Gpu::Address_space::Mapping const &m)
{
	Format::Mapping e{};
	e.va = m.va;
	e.size = m.size;
	e.vram_id = m.id;
	e.vram_offset = m.offset;
	return e;
}

/* The mappings of the job's address space as the record's entries, and
 * the batch's address. */
template <typename FN>
void for_each_range(Gpu::Engine_job const &job, Format::Exec &exec, FN const &fn)
{
	// The first mapping that holds the batch's start gives its address; the flag keeps later
	// aliases from replacing it. With va 0x10000, offset 0x1000 and size 0x2000, a batch at offset
	// 0x1800 has the address 0x10800. Comparing the difference with the size avoids a sum that
	// could overflow. The job must have an address space.
	job.space->for_each([&](Gpu::Address_space::Mapping const &m) {
		if (m.memory == job.batch && job.offset >= m.offset &&
		    job.offset - m.offset < m.size && !(exec.flags & Format::EXEC_BATCH_MAPPED)) {
			exec.flags |= Format::EXEC_BATCH_MAPPED;
			exec.batch_address = m.va + (job.offset - m.offset);
		}
		fn(entry_of(m), m.memory);
	});
}

Format::Exec exec_of(Gpu::Engine_job const &job, std::uint64_t number)
{
	Format::Exec exec{};
	exec.number = number;
	exec.session = job.session;
	exec.seqno = job.seqno;
	if (!job.space)
		exec.flags |= Format::EXEC_REFUSED;
	return exec;
}

void set_outcome(Exec_record &record, Outcome const &outcome)
{
	// A completed execution keeps the zero status and empty text it was created with.
	if (!outcome.fault)
		return;
	record.exec.status = outcome.hang ? Format::STATUS_HANG : Format::STATUS_FAULT;
	record.text = *outcome.fault;
	if (outcome.fault_address) {
		record.exec.flags |= Format::EXEC_FAULT_ADDRESS;
		record.exec.fault_address = *outcome.fault_address;
	}
}

/* The context's registers as a REGS block names them; none without a
 * context (a refused submission). */
Snapshot_ref registers_of(Gpu::Engine_job const &job)
{
	if (!job.context)
		return {};
	std::vector<Gpu::Engine_context::Register> const registers = job.context->registers();
	std::vector<std::uint8_t> bytes(registers.size() * sizeof(Format::Register));
	for (std::size_t i = 0; i < registers.size(); i++) {
		Format::Register const r{registers[i].first, registers[i].second};
		std::memcpy(bytes.data() + i * sizeof(r), &r, sizeof(r));
	}
	return snapshot_of(bytes.data(), bytes.size());
}

/* The error state of a job that faulted: the mappings it reached, with
 * the contents as they are now. */
Kept error_state_of(Gpu::Engine_job const &job, std::uint64_t number, Outcome const &outcome)
{
	Kept kept;
	kept.record.exec = exec_of(job, number);
	kept.record.exec.flags |= Format::EXEC_CONTENTS_AFTER;
	set_outcome(kept.record, outcome);
	kept.registers = registers_of(job);
	if (!job.space)
		return kept;
	std::uint64_t budget = error_state_bytes;
	// Without a list each mapping counts as reached. The subtraction is done only once a >= va:
	// for va 0x1000 and size 0x1000, 0x1fff is inside and 0x2000 is not.
	auto const reached = [&](Format::Mapping const &e) {
		return !outcome.reached ||
		       std::any_of(outcome.reached->begin(), outcome.reached->end(),
		                   [&](std::uint64_t a) { return a >= e.va && a - e.va < e.size; });
	};
	for_each_range(job, kept.record.exec,
	               [&](Format::Mapping e, std::shared_ptr<Gpu::Host_memory> const &memory) {
		               if (!reached(e))
			               return;
		               // A mapping over the remaining budget is still listed, and later smaller
		               // ones may still fit: of 200, 100 and 50 MiB, the first leaves 56, the
		               // second is flagged, the third is kept.
		               if (e.size > budget) {
			               e.flags |= Format::MAPPING_NO_CONTENTS;
		               } else {
			               budget -= e.size;
			               Snapshot_ref s = snapshot_of(
			                       memory->local() + e.vram_offset, e.size);
			               // Only the contents after the fault are known here, so both digests
			               // name them; EXEC_CONTENTS_AFTER tells a reader so.
			               copy_digest(e.before, s->digest);
			               copy_digest(e.after, s->digest);
			               kept.contents.push_back(std::move(s));
		               }
		               kept.record.mappings.push_back(e);
	               });
	return kept;
}

} // namespace

Config config()
{
	Recorder &r = recorder();
	std::lock_guard<std::mutex> guard(r.mutex);
	r.check();
	return r.config;
}

void configure(Config const &config)
{
	Recorder &r = recorder();
	std::lock_guard<std::mutex> guard(r.mutex);
	r.restart(config);
}

Scope::Scope(Gpu::Engine_job const &job) : _lock(recorder().mutex), _job(job)
{
	Recorder &r = recorder();
	r.check();
	// Counted under the lock even when not recorded, so each execution has its own number.
	_number = ++r.executions;
	_recording = r.wants(_number);
	if (!_recording) {
		// Lets other sessions' batches run in parallel when this one is not recorded.
		_lock.unlock();
		return;
	}
	try {
		_record.exec = exec_of(job, _number);
		_registers = registers_of(job);
		if (job.space)
			_record_mappings();
	} catch (...) {
		/* out of host memory: this execution is not captured */
		_recording = false;
		// done() returns early once _recording is false, so the lock has no further use.
		_lock.unlock();
	}
}

void Scope::_record_mappings()
{
	Snapshots &snapshots = recorder().snapshots;
	for_each_range(_job, _record.exec,
	               [&](Format::Mapping e, std::shared_ptr<Gpu::Host_memory> const &memory) {
		               // _before gets one entry per mapping in the same order as the record;
		               // write_kept() later writes these contents.
		               Snapshot_ref s = snapshots.take(memory, e.vram_offset, e.size);
		               copy_digest(e.before, s->digest);
		               _record.mappings.push_back(e);
		               _before.push_back(std::move(s));
	               });
}

void Scope::done(Outcome const &outcome) noexcept
{
	try {
		if (outcome.fault) {
			// Built before the lock is taken, so copying memory does not block readers, and an
			// exception leaves the earlier state whole. This happens whether or not the execution
			// is recorded.
			Kept state = error_state_of(_job, _number, outcome);
			Error_state &e = error_states();
			std::lock_guard<std::mutex> guard(e.mutex);
			e.kept = std::move(state);
			e.info = Gpu::Profile::current();
		}
	} catch (...) {
		/* out of host memory: the earlier error state stays */
	}
	if (!_recording)
		return;
	try {
		Recorder &r = recorder();
		set_outcome(_record, outcome);
		for (std::size_t i = 0; i < _record.mappings.size(); i++) {
			Format::Mapping &e = _record.mappings[i];
			// Relies on the address space being unchanged since the constructor: each recorded
			// address must still be mapped, as the result is used unchecked.
			Gpu::Address_space::Mapping const *m = _job.space->find(e.va);
			// Only the digest of the contents after the batch is kept, not the contents.
			copy_digest(e.after, r.snapshots.take(m->memory, e.vram_offset, e.size)->digest);
		}
		Kept kept{std::move(_record), std::move(_before), std::move(_registers)};
		if (!r.config.on_fault) {
			r.write(kept);
			return;
		}
		// Pushed before trimming and writing, so the faulting execution is itself the last one
		// written. With on_fault 2, executions 1, 2 and 3 leave 2 and 3.
		r.ring.push_back(std::move(kept));
		while (r.ring.size() > r.config.on_fault)
			r.ring.pop_front();
		if (outcome.fault) {
			for (Kept const &k : r.ring)
				if (!r.write(k))
					break;
			// Emptied even if a write failed, so the next fault does not write the same executions
			// twice.
			r.ring.clear();
		}
	} catch (...) {
		/* out of host memory: this execution is not captured */
	}
}

bool has_error_state()
{
	Error_state &e = error_states();
	std::lock_guard<std::mutex> guard(e.mutex);
	return e.kept.has_value();
}

std::optional<Exec_record> error_state()
{
	Error_state &e = error_states();
	std::lock_guard<std::mutex> guard(e.mutex);
	if (!e.kept)
		return std::nullopt;
	// A copy of the record alone; the contents and registers stay behind.
	return e.kept->record;
}

void clear_error_state()
{
	Error_state &e = error_states();
	std::lock_guard<std::mutex> guard(e.mutex);
	e.kept.reset();
}

std::string write_error_state(std::string const &path)
{
	Error_state &e = error_states();
	std::lock_guard<std::mutex> guard(e.mutex);
	if (!e.kept)
		return "no execution of this process faulted or hung";
	try {
		// A writer apart from the recorder's, so this works with capturing off or stopped. The
		// lock is held throughout so that a new fault cannot replace the state midway, and the
		// state stays for another write.
		Writer writer;
		if (writer.open(path, std::uint64_t(::getpid()), e.info) &&
		    write_kept(writer, *e.kept))
			return {};
		return writer.failure();
	} catch (...) {
		return "out of memory";
	}
}

} // namespace Orvane::Host::Capture
