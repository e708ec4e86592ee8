/*
 * What the command streamer's tests share: a session with a batch mapped at
 * batch_va and a data buffer at data_va, running a batch to its outcome,
 * and writers of the commands that the platform's batch writer lacks.
 */
#ifndef ZIL_TESTS_ENGINE_STREAMER_FIXTURE_H
#define ZIL_TESTS_ENGINE_STREAMER_FIXTURE_H

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gpu_fixture.h"

namespace Streamer_test
{

using namespace Gpu_test;
using Gpu::Commands::high;
using Gpu::Commands::low;

constexpr std::uint64_t batch_va = 0x10000;
constexpr std::size_t batch_size = 0x10000;
constexpr std::uint64_t data_va = 0x100000;
constexpr std::size_t data_size = 0x10000;

constexpr std::uint32_t GPR0 = 0x2600;
constexpr std::uint32_t TIMESTAMP = 0x2358;
constexpr std::uint32_t PREDICATE_SRC0 = 0x2400, PREDICATE_SRC1 = 0x2408,
                        PREDICATE_RESULT = 0x2418;

constexpr std::uint32_t gpr(unsigned n, bool high_dword = false)
{
	return GPR0 + 8 * n + (high_dword ? 4 : 0);
}

/* Command writers over raw dwords. */
inline Batch &lri(Batch &b, std::uint32_t reg, std::uint32_t value)
{
	return b.put({0x11000001, reg, value});
}
inline Batch &lri64(Batch &b, std::uint32_t reg, std::uint64_t value)
{
	return b.put({0x11000003, reg, low(value), reg + 4, high(value)});
}
inline Batch &srm(Batch &b, std::uint32_t reg, std::uint64_t at, std::uint32_t bits = 0)
{
	return b.put({0x12000002 | bits, reg, low(at), high(at)});
}
inline Batch &srm64(Batch &b, std::uint32_t reg, std::uint64_t at)
{
	srm(b, reg, at);
	return srm(b, reg + 4, at + 4);
}
inline Batch &lrm(Batch &b, std::uint32_t reg, std::uint64_t at)
{
	return b.put({0x14800002, reg, low(at), high(at)});
}
inline Batch &lrr(Batch &b, std::uint32_t from, std::uint32_t to)
{
	return b.put({0x15000001, from, to});
}

constexpr std::uint32_t alu(std::uint32_t opcode, std::uint32_t op1 = 0, std::uint32_t op2 = 0)
{
	return opcode << 20 | op1 << 10 | op2;
}
inline Batch &math(Batch &b, std::initializer_list<std::uint32_t> instructions)
{
	b.put({0x0D000000 | std::uint32_t(instructions.size() - 1)});
	return b.put(instructions);
}

inline Batch &pipe_control(Batch &b, std::uint32_t flags, std::uint64_t at,
                           std::uint64_t data = 0)
{
	return b.put({0x7A000004, flags, low(at), high(at), low(data), high(data)});
}

inline Batch &call(Batch &b, std::uint64_t at, std::uint32_t bits = 0)
{
	return b.put({0x18800101 | 1u << 22 | bits, low(at), high(at)});
}

class Streamer : public Gpu_service
{
protected:
	std::unique_ptr<Gpu::Connection> gpu = roomy_connection(env);
	Cpu_vram batch{env, *gpu, 1, batch_size};
	Cpu_vram data{env, *gpu, 2, data_size};

	void SetUp() override
	{
		Gpu_service::SetUp();
		gpu->map_gpu(1, batch_size, 0, batch_va);
		gpu->map_gpu(2, data_size, 0, data_va);
	}

	Test_gpu::Session seen() { return Test_gpu::session(*gpu); }

	/* Runs the batch; the message of its fault or hang, or "". */
	std::string outcome(Batch const &b)
	{
		std::size_t const before = seen().faults.size();
		run(*gpu, batch, b);
		auto const f = seen().faults;
		return f.size() == before ? "" : f.back().message;
	}

	std::uint64_t qword(std::size_t offset)
	{
		return std::uint64_t(data.dword(offset + 4)) << 32 | data.dword(offset);
	}

	void put_qword(std::size_t offset, std::uint64_t value)
	{
		std::memcpy(data.bytes() + offset, &value, sizeof(value));
	}

	/* The 64-bit value of a register, stored by a batch of its own. */
	std::uint64_t reg64(std::uint32_t reg)
	{
		Batch b;
		srm64(b, reg, data_va + 0xff00).end();
		EXPECT_EQ(outcome(b), "");
		return qword(0xff00);
	}
};

} // namespace Streamer_test

#endif
