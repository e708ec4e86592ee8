/*
 * What the GPU service tests share: a fixture that resets the host GPU
 * service around each test and captures the log, a connection with room for some VRAM, VRAM
 * attached for the CPU, and running a batch to its completion.
 */
#ifndef ZIL_TESTS_PLATFORM_GPU_FIXTURE_H
#define ZIL_TESTS_PLATFORM_GPU_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "orvane/framework/attached_dataspace.h"
#include "orvane/gpu_session.h"
#include "host/engine/gpu_commands.h"
#include "host/testing/test_gpu.h"
#include "host/testing/test_log.h"
#include "orvane/vfs_gpu.h"

namespace Gpu_test
{

namespace Test_gpu = Orvane::Host::Test_gpu;
using Gpu::Commands::Batch;
using Gpu::Commands::Rect;

class Gpu_service : public ::testing::Test
{
protected:
	Orvane::Env &env = vfs_gpu_env();
	Orvane::Host::Test_log::Capture log{true}; /* fault warnings stay quiet */

	void SetUp() override { Test_gpu::reset(); }
	void TearDown() override { Test_gpu::reset(); }
};

/* A connection whose quota covers 'ram' bytes of VRAM and bookkeeping. */
inline std::unique_ptr<Gpu::Connection>
roomy_connection(Orvane::Env &env, std::size_t ram = 64 << 20, char const *label = "test")
{
	auto gpu = std::make_unique<Gpu::Connection>(env, 0x100000, label);
	gpu->upgrade({ram}, {64});
	return gpu;
}

/* VRAM of a session, attached writeable for the CPU. */
struct Cpu_vram {
	Gpu::Vram_id id;
	Gpu::Vram_capability cap;
	Orvane::Attached_dataspace ds;

	Cpu_vram(Orvane::Env &env, Gpu::Connection &gpu, Gpu::Vram_id id, std::size_t size)
	    : id(id), cap(gpu.alloc_vram(id, size)),
	      ds(env.rm(), Orvane::static_cap_cast<Orvane::Dataspace>(cap), true)
	{
	}

	std::uint8_t *bytes() { return ds.local_addr<std::uint8_t>(); }

	std::uint32_t dword(std::size_t offset)
	{
		std::uint32_t value;
		std::memcpy(&value, bytes() + offset, sizeof(value));
		return value;
	}

	void put(std::size_t offset, Batch const &batch)
	{
		std::memcpy(bytes() + offset, batch.data(), batch.bytes());
	}
};

/* Executes the batch at offset of the VRAM and waits for its completion. */
inline Gpu::Sequence_number run(Gpu::Connection &gpu, Gpu::Vram_id id, std::uint64_t offset = 0)
{
	Gpu::Sequence_number seqno = gpu.execute(id, offset);
	Test_gpu::wait_idle();
	EXPECT_TRUE(gpu.complete(seqno));
	return seqno;
}

/* Writes the batch at the start of the VRAM and runs it. */
inline Gpu::Sequence_number run(Gpu::Connection &gpu, Cpu_vram &vram, Batch const &batch)
{
	vram.put(0, batch);
	return run(gpu, vram.id);
}

/* Maps the VRAM at a spare GPU address for as long as the batch written at
 * its start runs: the engine fetches a batch where it is mapped. */
inline Gpu::Sequence_number run_mapped(Gpu::Connection &gpu, Cpu_vram &vram, Batch const &batch,
                                       std::size_t size = 0x1000)
{
	constexpr std::uint64_t spare_va = 0x7f0000000000;
	gpu.map_gpu(vram.id, size, 0, spare_va);
	Gpu::Sequence_number const seqno = run(gpu, vram, batch);
	gpu.unmap_gpu(vram.id, 0, spare_va);
	return seqno;
}

inline std::size_t fault_count(Gpu::Connection &gpu)
{
	return Test_gpu::session(gpu).faults.size();
}

} // namespace Gpu_test

#endif
