/*
 * One execution of the simulated GPU: the command streamer runs a batch
 * through a context's address space until its MI_BATCH_BUFFER_END, a
 * fault or a hang.
 *
 * The batch's commands are fetched through the address space from the GPU
 * address where the batch is mapped, as everything else the batch reaches:
 * a batch reads only what its context mapped, and runs on from the end of
 * a mapping only into a mapping that follows it there. Each command is
 * decoded through the command table. An address in a command names its low
 * 48 bits, as map_gpu takes them; the GGTT selection bits are ignored (a
 * context has the one address space).
 *
 * A fault ends the execution with a message that names the command and
 * where it stood, "<NAME> at <level start>+<offset>: <what>", or
 * "unknown command <dword> at ..." for a dword that is no command, or
 * "<NAME> not simulated at ..." for a command the engine does not execute
 * unless Limits::skip_unsimulated, which steps over such commands by their
 * length and sums them up in the outcome. Every check of a command comes
 * before its first write, so a faulting command writes nothing; nothing is
 * ever written outside a mapping.
 *
 * A hang ends the execution when it read more than max_dwords dwords,
 * blitted more than max_blit_bytes bytes, or ran longer than Limits::time
 * (a semaphore wait included). Runs on the engine thread with the session's
 * lock held, and so serves no other batch meanwhile.
 */
#ifndef ORVANE_HOST_ENGINE_ENGINE_BATCH_H
#define ORVANE_HOST_ENGINE_ENGINE_BATCH_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/engine/command_table.h"
#include "host/engine/engine.h"
#include "host/engine/engine_context.h"
#include "host/gpu/gpu_address_space.h"
#include "orvane/log.h"

namespace Gpu
{

/* The message made of the arguments, as log lines are. */
template <typename... ARGS> std::string text(ARGS const &...args)
{
	std::string out;
	(Orvane::Log::append(out, args), ...);
	return out;
}

class Batch_run
{
public:
	static constexpr std::uint64_t max_dwords = 1ULL << 20;
	static constexpr std::uint64_t max_blit_bytes = 1ULL << 32;
	static constexpr unsigned max_levels = 3; /* the batch and two nested calls */
	static constexpr std::uint32_t max_command_dwords = 0x3FF + 2;

	struct Limits {
		std::chrono::milliseconds time;
		bool skip_unsimulated;
	};

	struct Stop {
		Batch_outcome::Kind kind;
		std::string message;
		std::uint64_t address; /* of the command */
	};

private:
	using Clock = std::chrono::steady_clock;
	using Command = Command_table::Command;

	Address_space const &_space;
	Engine_context &_context;
	Limits const _limits;
	Clock::time_point const _deadline;

	/* where the next dword comes from: _va, readable for _left bytes at _at */
	std::uint8_t const *_at = nullptr;
	std::uint64_t _left = 0;
	std::uint64_t _va;
	std::uint64_t _dwords = 0;
	std::uint64_t _next_check;
	std::uint64_t _blitted = 0;

	struct Level {
		std::uint64_t start;  /* of the buffer at this level */
		std::uint64_t resume; /* where the caller goes on */
	};
	std::array<Level, max_levels> _levels{};
	unsigned _depth = 0;

	/* the command at hand */
	Command const *_command = nullptr;
	std::uint64_t _command_va = 0;
	std::uint32_t const *_d = nullptr;
	std::uint32_t _n = 0;
	std::uint32_t _scratch[max_command_dwords];

	/* the mapping that the last memory access found: mappings do not
	 * change while a batch runs */
	std::uint64_t _cached_va = 0, _cached_size = 0;
	std::uint8_t *_cached_local = nullptr;

	/* the mappings the batch reached, noted when it finds one (no per
	 * command cost): a range each, all of them past max_reached */
	struct Range {
		std::uint64_t va, size;
	};
	std::array<Range, Batch_outcome::max_reached> _reached{};
	unsigned _reached_count = 0;
	bool _reached_more = false;
	void _reach(Address_space::Mapping const *m);

	std::uint32_t _set_predicate = 0; /* MI_SET_PREDICATE's mode in this batch */
	std::array<std::uint32_t, 256> _skipped{};
	bool _any_skipped = false;

	/* fetching through the address space (engine_batch.cpp) */
	void _resolve();
	std::uint32_t _peek();
	void _take(std::uint32_t n);
	void _step_over(std::uint32_t n);
	void _skip_noops();
	void _jump(std::uint64_t va);

	/* the hang model: the dword budget and the time limit */
	void _account(std::uint64_t dwords);
	void _check_time();

	/* one command: looked up in the table, then run or stepped over */
	bool _step();
	bool _execute(std::uint32_t header);
	void _unsimulated(std::uint32_t n);
	bool _nooped_by_set_predicate() const;
	std::string _skipped_summary() const;

	/* the handlers, by the unit that holds them */

	/* control flow (engine_control.cpp): a false result ends the batch */
	bool _batch_buffer_start(std::uint32_t header);
	bool _batch_buffer_end();
	bool _conditional_end(std::uint32_t header);
	void _predicate(std::uint32_t header);
	void _set_predicate_mode(std::uint32_t header);
	void _semaphore_wait(std::uint32_t header);

	/* registers and memory (engine_memory.cpp) */
	void _load_register_imm(std::uint32_t header);
	void _load_register_mem(std::uint32_t header);
	void _load_register_reg(std::uint32_t header);
	void _store_register_mem(std::uint32_t header);
	void _store_data_imm(std::uint32_t header);
	void _copy_mem_mem();
	void _flush_dw(std::uint32_t header);
	void _pipe_control();

	/* arithmetic (engine_arithmetic.cpp) */
	void _atomic(std::uint32_t header);
	void _math();

	/* 2D (engine_2d.cpp) */
	void _color_blt(std::uint32_t header);
	void _src_copy_blt(std::uint32_t header);
	void _account_blit(std::uint64_t bytes);
	std::uint8_t *_rect(std::uint64_t address, std::uint32_t pitch, std::uint32_t x,
	                    std::uint32_t y, unsigned cpp, std::uint64_t width, std::uint64_t rows);

public:
	/* Host memory of [addr, addr + len) for the command at hand, aligned to
	 * 'align' bytes, within one mapping; a fault otherwise. */
	std::uint8_t *target(std::uint64_t addr, std::uint64_t len, unsigned align);

	/* Ends the execution: a fault or hang of the command at hand. */
	[[noreturn]] void stop(Batch_outcome::Kind kind, std::string const &what) const;
	[[noreturn]] void fault(std::string const &what) const
	{
		stop(Batch_outcome::Kind::FAULT, what);
	}

	Engine_context &context() { return _context; }

	/* The batch's first dword at GPU address 'start'. */
	Batch_run(Address_space const &space, Engine_context &context, std::uint64_t start,
	          Limits limits);

	Batch_outcome run();

	std::uint64_t dwords() const { return _dwords; }
};

/* Runs the job's batch from the GPU address where its VRAM offset is
 * mapped, with the limits of the settings. */
Batch_outcome run_batch(Engine_job const &job);

} // namespace Gpu

#endif
