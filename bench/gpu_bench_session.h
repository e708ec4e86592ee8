// A /dev/gpu session for the simulated GPU's benchmarks: VRAM mapped at
// given addresses, a batch written into the first, executed and waited for
// the way the backend waits.
#ifndef ZIL_BENCH_GPU_BENCH_SESSION_H
#define ZIL_BENCH_GPU_BENCH_SESSION_H

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "host/engine/gpu_commands.h"
#include "host/vfs/gpu_node.h"
#include "orvane/framework/attached_dataspace.h"
#include "orvane/vfs_gpu.h"

namespace Zil::Bench
{

class Gpu_bench_session
{
	int _fd;
	Gpu::Connection *_gpu;
	std::map<Gpu::Vram_id, std::unique_ptr<Orvane::Attached_dataspace>> _vram{};
	Gpu::Vram_id _batch_id = 0;

public:
	// A session whose quota covers 'ram' bytes of VRAM.
	explicit Gpu_bench_session(std::size_t ram) : _fd(Orvane::Host::gpu_node_open())
	{
		struct stat st;
		if (_fd < 0 || ::fstat(_fd, &st) != 0)
			throw std::runtime_error("no /dev/gpu");
		_gpu = vfs_gpu_connection(st.st_ino).get();
		_gpu->upgrade({ram}, {8});
	}

	~Gpu_bench_session()
	{
		_vram.clear();
		Orvane::Host::gpu_node_close(_fd);
	}

	Gpu_bench_session(Gpu_bench_session const &) = delete;
	Gpu_bench_session &operator=(Gpu_bench_session const &) = delete;

	// VRAM 'id' of 'size' bytes at 'va', paged in as the baselines' memory is.
	std::uint8_t *map(Gpu::Vram_id id, std::size_t size, std::uint64_t va)
	{
		auto cap = _gpu->alloc_vram(id, size);
		_gpu->map_gpu(id, size, 0, va);
		auto ds = std::make_unique<Orvane::Attached_dataspace>(
		        vfs_gpu_env().rm(), Orvane::static_cap_cast<Orvane::Dataspace>(cap), true);
		std::memset(ds->local_addr<void>(), 1, size);
		std::uint8_t *local = ds->local_addr<std::uint8_t>();
		_vram[id] = std::move(ds);
		return local;
	}

	// Writes the batch at the start of VRAM 'id', which later runs execute.
	void put(Gpu::Vram_id id, Gpu::Commands::Batch const &batch)
	{
		std::memcpy(_vram.at(id)->local_addr<void>(), batch.data(), batch.bytes());
		_batch_id = id;
	}

	// Executes the batch and waits for it the way the backend does.
	bool run()
	{
		Gpu::Sequence_number seqno = _gpu->execute(_batch_id, 0);
		while (!_gpu->complete(seqno)) {
			char byte;
			if (::read(_fd, &byte, 1) != 1)
				return false;
		}
		return true;
	}
};

} // namespace Zil::Bench

#endif
