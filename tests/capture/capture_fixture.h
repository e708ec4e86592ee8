/*
 * What the capture tests share: a GPU service fixture that captures into a
 * scratch directory of its own, the process's capture file read back, and
 * a session with two VRAM buffers mapped for the GPU (a batch and a
 * target) that runs batches to their completion.
 */
#ifndef ZIL_TESTS_PLATFORM_CAPTURE_FIXTURE_H
#define ZIL_TESTS_PLATFORM_CAPTURE_FIXTURE_H

#include <unistd.h>

#include "platform/gpu_fixture.h"
#include "host/capture/capture.h"
#include "host/capture/reader/capture_reader.h"
#include "platform/vfs_scratch.h"

namespace Capture_test
{

namespace Capture = Orvane::Host::Capture;
using Capture::Capture_file;
using Gpu_test::Batch;
using Gpu_test::Cpu_vram;
namespace Test_gpu = Orvane::Host::Test_gpu;

constexpr std::uint64_t batch_va = 0x10000, target_va = 0x200000;
constexpr std::size_t batch_bytes = 0x1000, target_bytes = 0x2000;

class Capturing : public Gpu_test::Gpu_service
{
protected:
	Vfs_test::Scratch scratch;
	std::string const dir = scratch.at("captures");

	std::unique_ptr<Gpu::Connection> gpu = Gpu_test::roomy_connection(env);
	Cpu_vram batch{env, *gpu, 1, batch_bytes};
	Cpu_vram target{env, *gpu, 2, target_bytes};

	void SetUp() override
	{
		Gpu_test::Gpu_service::SetUp();
		gpu->map_gpu(1, batch_bytes, 0, batch_va);
		gpu->map_gpu(2, target_bytes, 0, target_va);
	}

	void capture(Capture::Config config = {})
	{
		if (config.dir.empty())
			config.dir = dir;
		Capture::configure(config);
	}

	std::string file() const { return Capture::file_in(dir, std::uint64_t(::getpid())); }

	bool file_exists() const { return ::access(file().c_str(), F_OK) == 0; }

	Capture_file read() const { return Capture_file::load(file()); }

	Gpu::Sequence_number run(Batch const &b) { return Gpu_test::run(*gpu, batch, b); }
};

/* A batch that stores a value into the target and ends. */
inline Batch store_batch(std::uint32_t value = 0x12345678)
{
	return std::move(Batch().store(target_va + 16, value).end());
}

inline Batch faulting_batch()
{
	return std::move(Batch().store(target_va, 1).put({0xE0000000}).end());
}

} // namespace Capture_test

#endif
