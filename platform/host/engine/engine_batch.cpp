/*
 * The command streamer's fetch, decode and dispatch; the handlers live in
 * engine_control.cpp, engine_memory.cpp and engine_math.cpp.
 */
#include "host/engine/engine_batch.h"

#include <cstring>

#include "host/base/settings.h"

namespace Gpu
{

using Command_table::Handler;

namespace
{

// With max_dwords at 1048576 this gives about 16 clock readings over the longest batch, besides
// those that handlers ask for themselves.
constexpr std::uint64_t check_period = 1 << 16; /* dwords between clock readings */

std::uint64_t in_space(std::uint64_t addr)
{
	return addr & (Address_space::limit - 1);
}

} // namespace

// The time limit runs from construction, not from run(). _left starts at 0, so the first _peek
// resolves the start address, and an unmapped one faults there.
Batch_run::Batch_run(Address_space const &space, Engine_context &context, std::uint64_t start,
                     Limits limits)
    : _space(space), _context(context), _limits(limits),
      _deadline(Clock::now() + limits.time), _va(in_space(start)), _next_check(check_period)
{
	_levels[0].start = _va;
}

// The offset is relative to the buffer of the current level, not to the outermost batch: a command
// at 0x10040 in a buffer that starts at 0x10000 is reported at offset 0x40. Without a current
// command the message starts with the reason instead of a name.
void Batch_run::stop(Batch_outcome::Kind kind, std::string const &what) const
{
	Level const &level = _levels[_depth];
	std::string where = text(Orvane::Hex(level.start), "+", Orvane::Hex(_command_va - level.start));
	if (_command)
		throw Stop{kind, text(_command->name, " at ", where, ": ", what), _command_va};
	throw Stop{kind, text(what, " at ", where), _command_va};
}

/* Makes the dwords at _va readable, or faults. */
void Batch_run::_resolve()
{
	// Fetching on past the end of the address space is not masked back to 0, unlike a jump; it
	// faults as unmapped.
	Address_space::Span const span =
	        _va < Address_space::limit ? _space.span(_va) : Address_space::Span{nullptr, 0};
	if (span.bytes < 4)
		fault(text("unmapped address ", Orvane::Hex(_va)));
	_reach(_space.find(_va));
	_at = span.local;
	_left = span.bytes;
}

std::uint32_t Batch_run::_peek()
{
	// Reads without advancing, so the header that _step looked at is still there for _take, which
	// delivers it as _d[0].
	if (_left < 4)
		_resolve();
	std::uint32_t value;
	std::memcpy(&value, _at, sizeof(value));
	return value;
}

/* The command's n dwords at _d, gathered across mappings when it straddles
 * two. */
void Batch_run::_take(std::uint32_t n)
{
	// When the whole command lies in the current span, _d points straight into the batch's memory
	// and nothing is copied. Otherwise _peek resolves each new mapping on the way: with 8 bytes
	// left and n = 5, two dwords come from this span and three from the next. _scratch limits n to
	// 1025.
	if (_left >= 4ULL * n) {
		_d = reinterpret_cast<std::uint32_t const *>(_at);
		_at += 4ULL * n;
		_left -= 4ULL * n;
		_va += 4ULL * n;
	} else {
		for (std::uint32_t i = 0; i < n; i++) {
			_scratch[i] = _peek();
			_at += 4;
			_left -= 4;
			_va += 4;
		}
		_d = _scratch;
	}
	_n = n;
}

void Batch_run::_step_over(std::uint32_t n)
{
	// Moves a span at a time but still resolves each one, so a skipped command that runs into
	// unmapped space faults like an executed one.
	for (std::uint64_t rest = 4ULL * n; rest;) {
		if (_left < 4)
			_resolve();
		std::uint64_t const step = rest < _left ? rest : _left;
		_at += step;
		_left -= step;
		_va += step;
		rest -= step;
	}
}

void Batch_run::_check_time()
{
	if (Clock::now() > _deadline)
		stop(Batch_outcome::Kind::HANG,
		     text("ran longer than ", std::uint64_t(_limits.time.count()), " ms"));
}

void Batch_run::_account(std::uint64_t dwords)
{
	_dwords += dwords;
	// Exactly max_dwords dwords may be read; the next one is a hang.
	if (_dwords > max_dwords)
		stop(Batch_outcome::Kind::HANG, text("dword budget of ", max_dwords, " exhausted"));
	if (_dwords >= _next_check) {
		_next_check = _dwords + check_period;
		_check_time();
	}
}

/* MI_NOOPs (all-zero dwords) in a run, as fast as memory reads. */
void Batch_run::_skip_noops()
{
	// One dword more than the budget has left, so that a long run of zeros still trips _account
	// but is not scanned any further. At _dwords = 1048570 up to 7 are scanned, and the seventh
	// makes 1048577, a hang.
	std::uint64_t const budget = max_dwords + 1 - _dwords;
	std::uint64_t const span = _left / 4 < budget ? _left / 4 : budget;
	std::uint32_t const *const first = reinterpret_cast<std::uint32_t const *>(_at);
	std::uint32_t const *p = first, *const end = first + span;
	// Tests eight dwords at once and leaves the block with the first nonzero one to the loop
	// below. With a command at index 10, the first block is passed, the second breaks, and the
	// single steps stop at 10.
	while (end - p >= 8) {
		std::uint64_t q[4];
		std::memcpy(q, p, sizeof(q));
		if (q[0] | q[1] | q[2] | q[3])
			break;
		p += 8;
	}
	while (p < end && *p == 0)
		p++;
	std::uint64_t const count = std::uint64_t(p - first);
	_at += 4 * count;
	_left -= 4 * count;
	_va += 4 * count;
	_account(count);
}

void Batch_run::_jump(std::uint64_t va)
{
	_va = in_space(va);
	_left = 0; /* resolved by the next fetch */
}

bool Batch_run::_nooped_by_set_predicate() const
{
	static char const *const prefixes[] = {"3DSTATE_URB_", "3DSTATE_PUSH_CONSTANT_ALLOC_",
	                                        "MEDIA_", "3DSTATE_WM_HZ_OP",
	                                        "MI_LOAD_REGISTER_IMM", "MI_STORE_DATA_IMM"};
	bool listed = false;
	for (char const *prefix : prefixes)
		listed |= std::strncmp(_command->name, prefix, std::strlen(prefix)) == 0;
	if (!listed)
		return false;
	bool const result = _context.predicate();
	bool const result2 = _context.read(Registers::PREDICATE_RESULT_2) & 1;
	// Modes 1 and 2 step over the command when the second result is clear or set, modes 3 and 4 do
	// the same for the first, and 15 does so unconditionally. Other modes let it run.
	switch (_set_predicate) {
	case 1: return !result2;
	case 2: return result2;
	case 3: return !result;
	case 4: return result;
	case 15: return true;
	}
	return false;
}

void Batch_run::_unsimulated(std::uint32_t n)
{
	/* a predicated draw or walker whose predicate is clear does nothing */
	static Command const *const primitive = Command_table::named("3DPRIMITIVE");
	static Command const *const walker = Command_table::named("GPGPU_WALKER");
	// The command has not been taken yet, so _peek still gives its header, where bit 8 asks for
	// predication. A command predicated off is stepped over without a fault and without being
	// counted as skipped, whatever the limits say.
	bool const predicated_off = (_command == primitive || _command == walker) &&
	                            (_peek() & (1u << 8)) && !_context.predicate();
	if (!predicated_off && !_limits.skip_unsimulated) {
		Level const &level = _levels[_depth];
		// Thrown directly because stop() would put the name, the place and a colon before the
		// reason, which is not the form wanted here.
		throw Stop{Batch_outcome::Kind::FAULT,
		           text(_command->name, " not simulated at ", Orvane::Hex(level.start), "+",
		                Orvane::Hex(_command_va - level.start)),
		           _command_va};
	}
	if (!predicated_off) {
		// Indexed by position in the command table, so the table must not outgrow the 256
		// counters.
		_skipped[std::size_t(_command - Command_table::all_commands)]++;
		_any_skipped = true;
	}
	_step_over(n);
}

bool Batch_run::_step()
{
	// Cleared before the fetch, so that a fault on reading the header, or an unknown header, does
	// not name the previous command.
	_command = nullptr;
	_command_va = _va;
	std::uint32_t const header = _peek();
	if (header == 0) {
		static Command const *const noop = Command_table::find(0);
		_command = noop;
		_skip_noops();
		return true;
	}
	Command const *const c = Command_table::find(header);
	if (!c)
		fault(text("unknown command ", Orvane::Hex(header)));
	_command = c;
	std::uint32_t const n = c->dwords(header);
	_account(n);
	// Comes before the check for simulation, so a command disabled by MI_SET_PREDICATE cannot
	// fault as not simulated. Its dwords are already charged to the budget.
	if (_set_predicate && _nooped_by_set_predicate()) {
		_step_over(n);
		return true;
	}
	if (!c->simulated()) {
		_unsimulated(n);
		return true;
	}
	// Lengths of the other classes are not checked here; _atomic, for one, tests _n itself.
	if (c->length_class == Command_table::Length_class::FIELD && n != c->default_dwords)
		fault(text("bad length ", n));
	// Moves _va past the command before it runs: fetching goes on behind it unless the handler
	// jumps elsewhere.
	_take(n);
	return _execute(header);
}

bool Batch_run::_execute(std::uint32_t header)
{
	switch (_command->handler) {
	case Handler::NONE:
	case Handler::NOOP:
	case Handler::ACCEPT: return true;
	case Handler::USER_INTERRUPT:
		_context.user_interrupts.fetch_add(1, std::memory_order_relaxed);
		return true;
	case Handler::BATCH_BUFFER_END: return _batch_buffer_end();
	case Handler::BATCH_BUFFER_START: return _batch_buffer_start(header);
	case Handler::CONDITIONAL_BATCH_BUFFER_END: return _conditional_end(header);
	case Handler::PREDICATE: _predicate(header); return true;
	case Handler::SET_PREDICATE: _set_predicate_mode(header); return true;
	case Handler::LOAD_REGISTER_IMM: _load_register_imm(header); return true;
	case Handler::LOAD_REGISTER_MEM: _load_register_mem(header); return true;
	case Handler::LOAD_REGISTER_REG: _load_register_reg(header); return true;
	case Handler::STORE_REGISTER_MEM: _store_register_mem(header); return true;
	case Handler::STORE_DATA_IMM: _store_data_imm(header); return true;
	case Handler::COPY_MEM_MEM: _copy_mem_mem(); return true;
	case Handler::ATOMIC: _atomic(header); return true;
	case Handler::MATH: _math(); return true;
	case Handler::SEMAPHORE_WAIT: _semaphore_wait(header); return true;
	case Handler::FLUSH_DW: _flush_dw(header); return true;
	case Handler::PIPE_CONTROL: _pipe_control(); return true;
	case Handler::COLOR_BLT: _color_blt(header); return true;
	case Handler::SRC_COPY_BLT: _src_copy_blt(header); return true;
	}
	return true;
}

std::string Batch_run::_skipped_summary() const
{
	std::string summary;
	if (!_any_skipped)
		return summary;
	auto const all = Command_table::commands();
	// Lists in table order, not in the order the batch met the commands.
	for (std::size_t i = 0; i < all.size(); i++) {
		if (!_skipped[i])
			continue;
		if (!summary.empty())
			summary += ", ";
		summary += text(all[i].name, " (", _skipped[i], ")");
	}
	return summary;
}

Batch_outcome Batch_run::run()
{
	Batch_outcome outcome;
	try {
		// Ends normally when a control flow handler returns false. Faults and hangs arrive as Stop
		// from any depth; other exceptions pass through to the caller.
		while (_step()) {
		}
	} catch (Stop &s) {
		outcome.kind = s.kind;
		outcome.message = std::move(s.message);
		outcome.address = s.address;
	}
	outcome.skipped = _skipped_summary();
	// Past max_reached the list would be incomplete, so it is left out altogether rather than cut
	// short.
	if (outcome.kind != Batch_outcome::Kind::COMPLETED && !_reached_more) {
		outcome.reached.emplace();
		for (unsigned i = 0; i < _reached_count; i++)
			outcome.reached->push_back(_reached[i].va);
	}
	return outcome;
}

void Batch_run::_reach(Address_space::Mapping const *m)
{
	if (!m || _reached_more)
		return;
	// A mapping is noted once, by its range. The seventeenth distinct one finds the array full and
	// sets _reached_more, after which nothing more is recorded.
	for (unsigned i = 0; i < _reached_count; i++)
		if (_reached[i].va == m->va && _reached[i].size == m->size)
			return;
	if (_reached_count == _reached.size())
		_reached_more = true;
	else
		_reached[_reached_count++] = {m->va, m->size};
}

std::uint8_t *Batch_run::target(std::uint64_t addr, std::uint64_t len, unsigned align)
{
	// The mask works only for an 'align' that is a power of two.
	if (addr & (align - 1))
		fault(text("misaligned address ", Orvane::Hex(addr)));
	std::uint64_t const va = in_space(addr);
	// One unsigned comparison covers both ends of the cached mapping: an address below _cached_va
	// wraps to a huge offset and misses. The initial size of 0 makes the first access miss too.
	std::uint64_t into = va - _cached_va;
	if (into >= _cached_size) {
		Address_space::Mapping const *m = _space.find(va);
		if (!m)
			fault(text("unmapped address ", Orvane::Hex(addr)));
		_reach(m);
		_cached_va = m->va;
		_cached_size = m->size;
		_cached_local = m->memory->local() + m->offset;
		into = va - _cached_va;
	}
	// Written so that a large 'len' cannot overflow. In a mapping of 0x1000 bytes, 8 bytes at
	// 0xFFC leave only 4, and the fault names the first address past the end. An access may not
	// continue into a neighbouring mapping, though fetching may.
	if (len > _cached_size - into)
		fault(text("unmapped address ", Orvane::Hex(addr + (_cached_size - into))));
	return _cached_local + into;
}

Batch_outcome run_batch(Engine_job const &job)
{
	Batch_outcome outcome;
	// Has to come first: a job with a fault set carries no batch memory, and its message becomes
	// the outcome as it stands.
	if (!job.fault.empty()) {
		outcome.kind = Batch_outcome::Kind::FAULT;
		outcome.message = job.fault;
		return outcome;
	}
	std::optional<std::uint64_t> const start = job.space->address_of(job.vram, job.offset);
	if (!start) {
		outcome.kind = Batch_outcome::Kind::FAULT;
		outcome.message =
		        text("batch at offset ", Orvane::Hex(job.offset), " of VRAM ", job.vram,
		             " is not mapped");
		return outcome;
	}
	namespace Settings = Orvane::Host::Settings;
	Batch_run::Limits const limits{std::chrono::milliseconds(Settings::gpu_hang_ms()),
	                               Settings::gpu_skip_unsimulated()};
	return Batch_run(*job.space, *job.context, *start, limits).run();
}

} // namespace Gpu
