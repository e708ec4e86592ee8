// The simulated GPU's blits: a 2048 x 2048 32-bpp fill and copy (pitch
// 8192, everything mapped) executed by the engine and waited for as the
// backend waits, against memset and memcpy of the same 16 MiB
// (BM_Memset, BM_Memcpy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "orvane/framework/attached_dataspace.h"
#include "host/engine/gpu_commands.h"
#include "host/vfs/gpu_node.h"
#include "orvane/vfs_gpu.h"

namespace
{

using namespace Gpu::Commands;

constexpr std::uint32_t width = 2048, height = 2048, pitch = width * 4;
constexpr std::size_t frame_bytes = std::size_t(pitch) * height;
constexpr std::uint64_t batch_va = 0x100000, dst_va = 0x10000000, src_va = 0x20000000;

// A /dev/gpu session with a batch, a destination and a source frame.
class Blit_setup
{
	int _fd;
	Gpu::Connection *_gpu;
	std::unique_ptr<Orvane::Attached_dataspace> _batch, _dst, _src;

	std::unique_ptr<Orvane::Attached_dataspace> _vram(Gpu::Vram_id id, std::size_t size,
	                                                  std::uint64_t va)
	{
		auto cap = _gpu->alloc_vram(id, size);
		_gpu->map_gpu(id, size, 0, va);
		auto ds = std::make_unique<Orvane::Attached_dataspace>(
		        vfs_gpu_env().rm(), Orvane::static_cap_cast<Orvane::Dataspace>(cap), true);
		std::memset(ds->local_addr<void>(), 1, size); /* pages in, as the baselines */
		return ds;
	}

public:
	Blit_setup() : _fd(Orvane::Host::gpu_node_open())
	{
		struct stat st;
		if (_fd < 0 || ::fstat(_fd, &st) != 0)
			throw std::runtime_error("no /dev/gpu");
		_gpu = vfs_gpu_connection(st.st_ino).get();
		_gpu->upgrade({3 * frame_bytes}, {8});
		_batch = _vram(1, 4096, batch_va);
		_dst = _vram(2, frame_bytes, dst_va);
		_src = _vram(3, frame_bytes, src_va);
	}

	~Blit_setup()
	{
		_batch.reset();
		_dst.reset();
		_src.reset();
		Orvane::Host::gpu_node_close(_fd);
	}

	void put(Batch const &batch)
	{
		std::memcpy(_batch->local_addr<void>(), batch.data(), batch.bytes());
	}

	// Executes the batch and waits for it the way the backend does.
	bool run()
	{
		Gpu::Sequence_number seqno = _gpu->execute(1, 0);
		while (!_gpu->complete(seqno)) {
			char byte;
			if (::read(_fd, &byte, 1) != 1)
				return false;
		}
		return true;
	}

	std::uint8_t const *dst() { return _dst->local_addr<std::uint8_t>(); }
};

void run_blits(benchmark::State &state, Batch const &batch)
{
	Blit_setup setup;
	setup.put(batch);
	for (auto _ : state) {
		if (!setup.run()) {
			state.SkipWithError("completion wait failed");
			break;
		}
		benchmark::DoNotOptimize(setup.dst()[frame_bytes - 1]);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes));
}

void BM_GpuFill(benchmark::State &state)
{
	run_blits(state,
	          Batch().fill(dst_va, pitch, DEPTH_32, {0, 0, width, height}, 0xff336699).end());
}
BENCHMARK(BM_GpuFill)->UseRealTime();

void BM_GpuCopy(benchmark::State &state)
{
	run_blits(state,
	          Batch().copy(dst_va, pitch, DEPTH_32, {0, 0, width, height}, src_va, pitch, 0, 0)
	                  .end());
}
BENCHMARK(BM_GpuCopy)->UseRealTime();

} // namespace
