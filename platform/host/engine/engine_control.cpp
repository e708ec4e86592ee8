/*
 * Control flow of the command streamer: batch buffer starts and ends, the
 * conditional end, predicates and semaphore waits.
 */
#include <thread>

#include "host/engine/engine_batch.h"

namespace Gpu
{

namespace
{

/* The compare operations of MI_SEMAPHORE_WAIT and
 * MI_CONDITIONAL_BATCH_BUFFER_END: memory (or register) value on the left. */
bool compare(unsigned op, std::uint32_t value, std::uint32_t data)
{
	// Operation 5 is the default case; both callers reject 6 and 7 before they get here.
	switch (op) {
	case 0: return value > data;
	case 1: return value >= data;
	case 2: return value < data;
	case 3: return value <= data;
	case 4: return value == data;
	default: return value != data;
	}
}

std::uint64_t address(std::uint32_t low, std::uint32_t high)
{
	return std::uint64_t(high) << 32 | low;
}

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}

} // namespace

bool Batch_run::_batch_buffer_start(std::uint32_t header)
{
	constexpr std::uint32_t PREDICATION = 1u << 15, INDIRECT = 1u << 18, SECOND_LEVEL = 1u << 22;
	// A predicated start whose predicate is false is skipped. True tells the caller to go on with
	// the run, false that it is over.
	if ((header & PREDICATION) && !_context.predicate())
		return true;
	std::uint64_t const to = (header & INDIRECT) ? _context.gpr(0) : address(_d[1], _d[2]);
	if (to & 3)
		fault(text("misaligned address ", Orvane::Hex(to)));
	if (header & SECOND_LEVEL) {
		// _depth counts from 0, so the deepest usable level is max_levels - 1.
		if (_depth + 1 >= max_levels)
			fault(text("nesting deeper than ", max_levels, " levels"));
		// _batch_buffer_end() jumps back to this address. Without SECOND_LEVEL none is saved: the
		// new batch takes the place of the current one at the same level, and its end returns to
		// wherever that level would have returned.
		_levels[_depth].resume = _va;
		_depth++;
	}
	_jump(to);
	_levels[_depth].start = _va;
	return true;
}

bool Batch_run::_batch_buffer_end()
{
	if (_depth == 0)
		return false;
	_depth--;
	_jump(_levels[_depth].resume);
	return true;
}

bool Batch_run::_conditional_end(std::uint32_t header)
{
	constexpr std::uint32_t END_LEVEL = 1u << 18, MASK_MODE = 1u << 19, COMPARE = 1u << 21;
	unsigned const op = (header >> 12) & 7;
	if (op > 5)
		fault(text("bad compare operation ", op));
	std::uint64_t const at = address(_d[2], _d[3]);
	if (!(header & COMPARE))
		return true;
	std::uint8_t const *memory = target(at, (header & MASK_MODE) ? 8 : 4, 8);
	std::uint32_t value = __atomic_load_n(reinterpret_cast<std::uint32_t const *>(memory),
	                                      __ATOMIC_ACQUIRE);
	// With mask 0xFF in the first dword and data 0x1234 in the second, the value compared is 0x34.
	if (header & MASK_MODE) /* {mask, data} */
		value = __atomic_load_n(reinterpret_cast<std::uint32_t const *>(memory + 4),
		                        __ATOMIC_ACQUIRE) &
		        value;
	// The batch ends when the comparison fails: with operation 1 (>=), memory 5 and data 8 end it,
	// memory 8 goes on.
	if (compare(op, value, _d[1]))
		return true;
	// END_LEVEL leaves the current level only and resumes the one outside it. Without it the whole
	// run stops, however deep the nesting.
	if (header & END_LEVEL)
		return _batch_buffer_end();
	return false;
}

void Batch_run::_predicate(std::uint32_t header)
{
	unsigned const compare_op = header & 3, combine = (header >> 3) & 3, load = (header >> 6) & 3;
	if (load == 1)
		fault(text("bad load operation ", load));
	// Load 0 leaves the predicate as it is, 2 loads the result and 3 its inverse.
	if (load == 0)
		return;
	std::uint64_t const src0 = _context.read64(Registers::PREDICATE_SRC0);
	std::uint64_t const src1 = _context.read64(Registers::PREDICATE_SRC1);
	// The last case compares a difference modulo 2^64: sources 7 and 5 match a PREDICATE_DATA of
	// 2.
	bool result = compare_op == 0   ? true
	              : compare_op == 1 ? false
	              : compare_op == 2 ? src0 == src1
	                                : src0 - src1 == _context.read64(Registers::PREDICATE_DATA);
	if (load == 3)
		result = !result;
	bool const now = _context.predicate();
	// Combine 0 has no case: the new result then replaces the old predicate.
	switch (combine) {
	case 1: result = now && result; break;
	case 2: result = now || result; break;
	case 3: result = now != result; break;
	}
	_context.write(Registers::PREDICATE_RESULT, result);
}

void Batch_run::_set_predicate_mode(std::uint32_t header)
{
	std::uint32_t const mode = header & 0xF;
	if (mode > 4 && mode != 15)
		fault(text("bad predicate enable ", mode));
	_set_predicate = mode;
}

void Batch_run::_semaphore_wait(std::uint32_t header)
{
	constexpr std::uint32_t REGISTER_POLL = 1u << 16;
	if (_n != 4 && _n != 5)
		fault(text("bad length ", _n));
	unsigned const op = (header >> 12) & 7;
	if (op > 5)
		fault(text("bad compare operation ", op));
	std::uint32_t const data = _d[1];
	// When polling a register, this dword holds its offset instead of the low half of an address.
	std::uint32_t const reg = _d[2] & 0x7FFFFC;
	std::uint32_t const *memory =
	        (header & REGISTER_POLL)
	                ? nullptr
	                : reinterpret_cast<std::uint32_t const *>(target(address(_d[2], _d[3]), 4, 4));
	auto value = [&] {
		// Read afresh in each round. The acquire load pairs with the release stores of put32() and
		// put64(), so what the storing thread wrote earlier is visible once the wait ends.
		return memory ? __atomic_load_n(memory, __ATOMIC_ACQUIRE) : _context.read(reg);
	};
	/* spin briefly, then sleep with a back-off that doubles up to 1 ms */
	std::chrono::microseconds pause{1};
	// The condition comes first, so a wait that is already satisfied neither pauses nor checks the
	// time.
	for (unsigned round = 0; !compare(op, value(), data); round++) {
		_check_time();
		if (round < 64) {
			relax();
			continue;
		}
		std::this_thread::sleep_for(pause);
		// Tested before doubling, so the pauses run 1, 2, 4 and so on to 512 and then stay at 1024
		// microseconds.
		if (pause < std::chrono::milliseconds(1))
			pause *= 2;
	}
}

} // namespace Gpu
