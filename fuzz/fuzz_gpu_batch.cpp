/*
 * The simulated GPU's batch interpreter on untrusted batches: the input is
 * written to VRAM and executed on a session of its own, through the GPU
 * session API.
 *
 * The input starts with where the execution begins: a byte that picks the
 * VRAM (0 batch, 1 target, 2 tail, 3 an id the session does not know), a
 * byte of flags (bit 0: unsimulated commands are skipped, not faulted) and
 * a 16-bit offset into that VRAM, any value. A batch may run for 20 ms
 * (semaphore waits that nothing releases end as hangs).
 *
 * Layout of the session's address space:
 *
 *   batch_va    8 KiB   the batch VRAM: the first 8 KiB of the input
 *   target_va   8 KiB   pages 1-2 of the four-page target VRAM: the next
 *                       8 KiB of the input
 *   tail_va     4 KiB   a VRAM of its own, right after the target mapping
 *
 * Pages 0 and 3 of the target VRAM are not mapped: they hold a guard
 * pattern that no batch may change (a write outside a mapping, or a
 * rectangle that runs on from the target into the tail as if both were one
 * piece of memory). Every batch must complete; faults are fine. With
 * ZIL_FUZZ_TRACE set, each batch's fault is printed.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "orvane/framework/attached_dataspace.h"
#include "orvane/gpu_session.h"
#include "host/testing/test_gpu.h"
#include "host/testing/test_log.h"
#include "orvane/vfs_gpu.h"

namespace
{

namespace Test_gpu = Orvane::Host::Test_gpu;

constexpr std::size_t page = 0x1000;

constexpr Gpu::Vram_id batch_id = 1, target_id = 2, tail_id = 3;
constexpr std::uint64_t batch_va = 0x10000, batch_size = 2 * page;
constexpr std::uint64_t target_va = 0x40000, target_size = 4 * page;
constexpr std::uint64_t target_mapped = 2 * page; /* pages 1 and 2 */
constexpr std::uint64_t tail_va = target_va + target_mapped, tail_size = page;

constexpr std::uint8_t guard_byte = 0xa5;

/* VRAM of the session, attached writeable for the CPU. */
struct Cpu_vram {
	Gpu::Vram_capability cap;
	Orvane::Attached_dataspace ds;

	Cpu_vram(Orvane::Env &env, Gpu::Connection &gpu, Gpu::Vram_id id, std::size_t size)
	    : cap(gpu.alloc_vram(id, size)),
	      ds(env.rm(), Orvane::static_cap_cast<Orvane::Dataspace>(cap), true)
	{
	}

	std::uint8_t *bytes() { return ds.local_addr<std::uint8_t>(); }
};

bool guard_intact(std::uint8_t const *at, std::size_t size)
{
	for (std::size_t i = 0; i < size; i++)
		if (at[i] != guard_byte)
			return false;
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
	static Orvane::Env &env = vfs_gpu_env();

	/* fault warnings are expected by the thousand */
	Orvane::Host::Test_log::Capture quiet(true);

	Gpu::Connection gpu(env, 0x100000, "fuzz");
	Cpu_vram batch(env, gpu, batch_id, batch_size);
	Cpu_vram target(env, gpu, target_id, target_size);
	Cpu_vram tail(env, gpu, tail_id, tail_size);

	Fuzz::Input input(data, size);
	Gpu::Vram_id const ids[] = {batch_id, target_id, tail_id, 9};
	Gpu::Vram_id const start_id = ids[input.take<std::uint8_t>() % 4];
	std::uint8_t const flags = input.take<std::uint8_t>();
	Test_gpu::set_skip_unsimulated(flags & 1);
	Test_gpu::set_hang_limit(std::chrono::milliseconds(20));
	std::uint64_t const start_offset = input.take<std::uint16_t>();

	input.bytes(batch.bytes(), batch_size);
	std::memset(target.bytes(), guard_byte, target_size);
	input.bytes(target.bytes() + page, target_mapped);

	gpu.map_gpu(batch_id, batch_size, 0, batch_va);
	gpu.map_gpu(target_id, target_mapped, page, target_va);
	gpu.map_gpu(tail_id, tail_size, 0, tail_va);

	Gpu::Sequence_number const seqno = gpu.execute(start_id, start_offset);
	Test_gpu::wait_idle();
	if (!gpu.complete(seqno))
		Fuzz::fail("the batch did not complete");
	Test_gpu::Session const seen = Test_gpu::session(gpu);
	if (seen.completed != seqno)
		Fuzz::fail("the session reports another completion");
	static bool const trace = std::getenv("ZIL_FUZZ_TRACE");
	if (trace)
		std::fprintf(stderr, "batch of %zu bytes: %s\n", size,
		             seen.faults.empty() ? "no fault" : seen.faults.back().message.c_str());

	if (!guard_intact(target.bytes(), page) ||
	    !guard_intact(target.bytes() + page + target_mapped, page))
		Fuzz::fail("a batch wrote to VRAM that is not mapped");
	return 0;
}
