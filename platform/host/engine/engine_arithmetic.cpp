/*
 * Arithmetic of the command streamer: the MI_MATH ALU on the
 * general-purpose registers, and MI_ATOMIC on memory.
 */
#include <cstring>

#include "host/engine/engine_batch.h"

namespace Gpu
{

namespace
{

namespace Alu
{

constexpr std::uint32_t NOOP = 0x000, LOAD = 0x080, LOADINV = 0x480, LOAD0 = 0x081,
                        LOAD1 = 0x481, ADD = 0x100, SUB = 0x101, AND = 0x102, OR = 0x103,
                        XOR = 0x104, STORE = 0x180, STOREINV = 0x580;
constexpr std::uint32_t SRCA = 0x20, SRCB = 0x21, ACCU = 0x31, ZF = 0x32, CF = 0x33;

/* The operands by code: R0-R15, SRCA, SRCB, ACCU, ZF, CF. */
constexpr std::uint32_t operand_count = 0x40;

/* Only the registers, latches and flags are ever read; the other codes
 * stay as they are. */
struct Operands {
	std::uint64_t value[operand_count];

	Operands() { value[SRCA] = value[SRCB] = value[ACCU] = value[ZF] = value[CF] = 0; }

	void result(std::uint64_t r, bool carry)
	{
		value[ACCU] = r;
		value[ZF] = r == 0 ? ~0ULL : 0;
		value[CF] = carry ? ~0ULL : 0;
	}
};

/* What each operand code may be: a source of LOAD, a latch, a source of STORE. */
constexpr auto operand_kinds = [] {
	struct Kinds {
		bool load_source[operand_count]{};
		bool latch[operand_count]{};
		bool store_source[operand_count]{};
	} k;
	for (std::uint32_t r = 0; r < Registers::gpr_count; r++)
		k.load_source[r] = k.store_source[r] = true;
	for (std::uint32_t f : {ACCU, ZF, CF})
		k.load_source[f] = k.store_source[f] = true;
	for (std::uint32_t l : {SRCA, SRCB})
		k.latch[l] = k.store_source[l] = true;
	return k;
}();

} // namespace Alu

std::uint64_t address(std::uint32_t low, std::uint32_t high)
{
	return std::uint64_t(high) << 32 | low;
}

} // namespace

void Batch_run::_math()
{
	using namespace Alu;
	/* on copies of the registers, written back when every instruction ran:
	 * a bad instruction faults before any register changes */
	Operands o;
	std::uint64_t gprs[Registers::gpr_count];
	_context.gprs(gprs);
	std::memcpy(o.value, gprs, sizeof(gprs));
	auto const in = [](bool const (&kind)[operand_count], std::uint32_t operand) {
		return operand < operand_count && kind[operand];
	};
	for (std::uint32_t i = 1; i < _n; i++) {
		std::uint32_t const d = _d[i], opcode = d >> 20, op1 = (d >> 10) & 0x3FF,
		                    op2 = d & 0x3FF;
		std::uint64_t const a = o.value[SRCA], b = o.value[SRCB];
		bool ok = true;
		switch (opcode) {
		case NOOP: break;
		case LOAD:
		case LOADINV:
			ok = in(operand_kinds.latch, op1) && in(operand_kinds.load_source, op2);
			if (ok)
				o.value[op1] = opcode == LOAD ? o.value[op2] : ~o.value[op2];
			break;
		case LOAD0:
		case LOAD1:
			ok = in(operand_kinds.latch, op1);
			if (ok)
				o.value[op1] = opcode == LOAD0 ? 0 : ~0ULL;
			break;
		case ADD: o.result(a + b, a + b < a); break;
		case SUB: o.result(a - b, a < b); break;
		case AND: o.result(a & b, false); break;
		case OR: o.result(a | b, false); break;
		case XOR: o.result(a ^ b, false); break;
		case STORE:
		case STOREINV:
			ok = op1 < Registers::gpr_count && in(operand_kinds.store_source, op2);
			if (ok)
				o.value[op1] = opcode == STORE ? o.value[op2] : ~o.value[op2];
			break;
		default: ok = false;
		}
		if (!ok)
			fault(text("bad ALU instruction ", Orvane::Hex(d), " at dword ", i));
	}
	std::memcpy(gprs, o.value, sizeof(gprs));
	_context.set_gprs(gprs);
}

namespace
{

/* One MI_ATOMIC operation on 'old' with operands op1, op2 (within 'mask'
 * bits): the new value, or false when nothing is written. */
template <typename T, typename S>
bool atomic_result(unsigned op, T old, T op1, T op2, T &out)
{
	switch (op) {
	case 0x1: out = old & op1; return true;
	case 0x2: out = old | op1; return true;
	case 0x3: out = old ^ op1; return true;
	case 0x4: out = op1; return true;
	case 0x5: out = old + 1; return true;
	case 0x6:
	case 0xF: out = old - 1; return true;
	case 0x7: out = old + op1; return true;
	case 0x8: out = old - op1; return true;
	case 0x9: out = op1 - old; return true;
	case 0xA: out = S(old) > S(op1) ? old : op1; return true;
	case 0xB: out = S(old) < S(op1) ? old : op1; return true;
	case 0xC: out = old > op1 ? old : op1; return true;
	case 0xD: out = old < op1 ? old : op1; return true;
	case 0xE: out = op2; return old == op1;
	}
	return false;
}

template <typename T, typename S>
T atomic_apply(std::uint8_t *at, unsigned op, T op1, T op2)
{
	T *p = reinterpret_cast<T *>(at);
	T old = __atomic_load_n(p, __ATOMIC_RELAXED);
	T next;
	while (atomic_result<T, S>(op, old, op1, op2, next) &&
	       !__atomic_compare_exchange_n(p, &old, next, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
		;
	/* PREDEC answers the value it left, the others the value they found */
	return op == 0xF ? T(old - 1) : old;
}

} // namespace

void Batch_run::_atomic(std::uint32_t header)
{
	constexpr std::uint32_t RETURN_DATA = 1u << 16, INLINE_DATA = 1u << 18;
	unsigned const opcode = (header >> 8) & 0xFF, size = (header >> 19) & 3;
	bool const inline_data = header & INLINE_DATA;
	if (_n != (inline_data ? 11u : 3u))
		fault(text("bad length ", _n));
	unsigned const op = opcode & 0x1F, kind = opcode >> 5; /* 0 dword, 1 qword, 2 octword */
	bool const known = (kind < 2 && op >= 1 && op <= 0xF) || opcode == 0x4E;
	if (!known || kind != size)
		fault(text("bad atomic operation ", Orvane::Hex(opcode), " of data size ", size));

	/* operands: op1 in dwords 3, 5, 7, 9 or GPR0-1, op2 in 4, 6, 8, 10 or GPR2-3 */
	std::uint64_t op1[2], op2[2];
	if (inline_data) {
		op1[0] = address(_d[3], _d[5]);
		op1[1] = address(_d[7], _d[9]);
		op2[0] = address(_d[4], _d[6]);
		op2[1] = address(_d[8], _d[10]);
	} else {
		op1[0] = _context.gpr(0);
		op1[1] = _context.gpr(1);
		op2[0] = _context.gpr(2);
		op2[1] = _context.gpr(3);
	}
	unsigned const bytes = 4u << size;
	std::uint8_t *at = target(address(_d[1], _d[2]), bytes, bytes);

	std::uint64_t old[2] = {0, 0};
	if (size == 0)
		old[0] = atomic_apply<std::uint32_t, std::int32_t>(at, op, std::uint32_t(op1[0]),
		                                                   std::uint32_t(op2[0]));
	else if (size == 1)
		old[0] = atomic_apply<std::uint64_t, std::int64_t>(at, op, op1[0], op2[0]);
	else {
		/* the 16-byte compare and write: one engine, no other writer of it
		 * on the GPU; the CPU sees the two halves written in order */
		std::memcpy(old, at, 16);
		if (old[0] == op1[0] && old[1] == op1[1])
			std::memcpy(at, op2, 16);
	}
	if (!(header & RETURN_DATA))
		return;
	if (size == 0)
		_context.set_gpr(4, (_context.gpr(4) & ~0xFFFFFFFFULL) | old[0]);
	else
		_context.set_gpr(4, old[0]);
	if (size == 2)
		_context.set_gpr(5, old[1]);
}

} // namespace Gpu
