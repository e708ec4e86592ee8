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

/* The ALU's latches and flags. */
struct Latches {
	std::uint64_t a = 0, b = 0, accu = 0;
	bool zf = false, cf = false;

	void result(std::uint64_t r, bool carry)
	{
		accu = r;
		zf = r == 0;
		cf = carry;
	}
};

} // namespace Alu

std::uint64_t address(std::uint32_t low, std::uint32_t high)
{
	return std::uint64_t(high) << 32 | low;
}

} // namespace

void Batch_run::_math()
{
	using namespace Alu;
	/* straight on the registers; a bad instruction puts back what the
	 * command stored before it */
	std::uint64_t *const r = _context.gpr_file();
	std::uint64_t saved[Registers::gpr_count];
	std::uint32_t saved_mask = 0;
	Latches l;
	for (std::uint32_t i = 1; i < _n; i++) {
		std::uint32_t const d = _d[i], opcode = d >> 20, op1 = (d >> 10) & 0x3FF,
		                    op2 = d & 0x3FF;
		bool ok = true;
		/* a register, ACCU, ZF or CF; the latches too where 'latches' */
		auto const source = [&](std::uint32_t code, bool latches) -> std::uint64_t {
			if (code < Registers::gpr_count)
				return r[code];
			switch (code) {
			case ACCU: return l.accu;
			case ZF: return l.zf ? ~0ULL : 0;
			case CF: return l.cf ? ~0ULL : 0;
			case SRCA:
				if (latches)
					return l.a;
				break;
			case SRCB:
				if (latches)
					return l.b;
				break;
			}
			ok = false;
			return 0;
		};
		switch (opcode) {
		case NOOP: break;
		case LOAD:
		case LOADINV:
		case LOAD0:
		case LOAD1: {
			std::uint64_t const v = opcode == LOAD0   ? 0
			                        : opcode == LOAD1 ? ~0ULL
			                        : opcode == LOAD  ? source(op2, false)
			                                          : ~source(op2, false);
			if (op1 == SRCA)
				l.a = v;
			else if (op1 == SRCB)
				l.b = v;
			else
				ok = false;
			break;
		}
		case ADD: l.result(l.a + l.b, l.a + l.b < l.a); break;
		case SUB: l.result(l.a - l.b, l.a < l.b); break;
		case AND: l.result(l.a & l.b, false); break;
		case OR: l.result(l.a | l.b, false); break;
		case XOR: l.result(l.a ^ l.b, false); break;
		case STORE:
		case STOREINV: {
			std::uint64_t const v = source(op2, true);
			if (!ok || op1 >= Registers::gpr_count) {
				ok = false;
				break;
			}
			if (!(saved_mask & (1u << op1))) {
				saved[op1] = r[op1];
				saved_mask |= 1u << op1;
			}
			r[op1] = opcode == STORE ? v : ~v;
			break;
		}
		default: ok = false;
		}
		if (!ok) {
			for (unsigned n = 0; n < Registers::gpr_count; n++)
				if (saved_mask & (1u << n))
					r[n] = saved[n];
			fault(text("bad ALU instruction ", Orvane::Hex(d), " at dword ", i));
		}
	}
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
