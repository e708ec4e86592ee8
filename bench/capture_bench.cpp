// What capturing costs a frame like zil-draw's: EXECBUFFER2 of its scene
// (a 640x480 render target, its sprite sheet, the scene's fills and copies
// and a marker store) in a context of its own, BM_ExecDraw without and
// BM_ExecDrawCaptured with every execution captured. The captured run also
// counts the capture's bytes after one frame and after 100 identical ones.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>

#include "backend_requests.h"
#include "capture_scratch.h"
#include "tools/draw/scene.h"

namespace
{

using namespace Zil::Bench;

constexpr unsigned width = 640, height = 480;
constexpr std::uint64_t target_address = 0x100000000, sheet_address = 0x200000000,
                        marker_address = 0x300000000, batch_address = 0x400000000;
constexpr std::uint64_t batch_bytes = 0x4000;

struct Buffer {
	std::uint32_t handle = 0;
	void *cpu = nullptr;

	explicit Buffer(std::uint64_t size)
	{
		zil_i915_gem_create create{size, 0, 0};
		if (!request(ZIL_IOCTL_I915_GEM_CREATE, &create))
			return;
		zil_i915_gem_mmap map{};
		map.handle = create.handle;
		map.size = create.size;
		if (request(ZIL_IOCTL_I915_GEM_MMAP, &map)) {
			handle = create.handle;
			cpu = reinterpret_cast<void *>(std::uintptr_t(map.addr_ptr));
		}
	}
	~Buffer()
	{
		if (handle)
			close_buffer(handle);
	}
};

/* The scene's buffers, its batch recorded, ready to execute. */
struct Frame {
	Draw::Scene scene{width, height};
	unsigned const pitch = width * 4, sheet_pitch = scene.sheet_width() * 4;
	Buffer target{std::uint64_t(pitch) * height};
	Buffer sheet{std::uint64_t(sheet_pitch) * scene.sheet_height()};
	Buffer marker{4096};
	Buffer batch{batch_bytes};
	std::uint32_t context = create_context();
	std::uint32_t dwords = 0;
	zil_i915_gem_exec_object2 objects[4]{};

	bool ready()
	{
		if (!target.cpu || !sheet.cpu || !marker.cpu || !batch.cpu || !context)
			return false;
		scene.draw_sprites(sheet.cpu, sheet_pitch);
		Draw::Batch b(batch.cpu, batch_bytes / 4);
		scene.record(b, {target_address, pitch}, {sheet_address, sheet_pitch});
		b.store(marker_address, 1);
		b.end();
		dwords = std::uint32_t(b.dwords());
		Buffer const *const buffers[] = {&target, &sheet, &marker, &batch};
		std::uint64_t const addresses[] = {target_address, sheet_address, marker_address,
		                                   batch_address};
		for (unsigned i = 0; i < 4; i++) {
			objects[i].handle = buffers[i]->handle;
			objects[i].offset = addresses[i];
		}
		return true;
	}

	bool execute()
	{
		zil_i915_gem_execbuffer2 exec{};
		exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(objects);
		exec.buffer_count = 4;
		exec.batch_len = dwords * 4;
		exec.flags = ZIL_I915_EXEC_NO_RELOC;
		exec.rsvd1 = context;
		return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
	}

	~Frame()
	{
		if (context)
			destroy_context(context);
	}
};

void exec_draw(benchmark::State &state, Capture_scratch const *capture)
{
	static bool const initialised = (zil_init(), true);
	(void)initialised;
	Frame frame;
	if (!frame.ready() || !frame.execute()) {
		state.SkipWithError("frame set-up failed");
		return;
	}
	if (capture) {
		std::uint64_t const one = capture->bytes();
		for (int i = 1; i < 100; i++)
			frame.execute();
		state.counters["capture_bytes_1_frame"] = double(one);
		state.counters["capture_bytes_100_frames"] = double(capture->bytes());
	}
	for (auto _ : state) {
		if (!frame.execute()) {
			state.SkipWithError("EXECBUFFER2 failed");
			break;
		}
	}
}

void BM_ExecDraw(benchmark::State &state)
{
	exec_draw(state, nullptr);
}
BENCHMARK(BM_ExecDraw);

void BM_ExecDrawCaptured(benchmark::State &state)
{
	Capture_scratch capture;
	exec_draw(state, &capture);
}
BENCHMARK(BM_ExecDrawCaptured);

} // namespace
