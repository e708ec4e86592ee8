/*
 * Requests from many threads at once: the backend lock serialises them,
 * and the buffers of different threads never share memory.
 */
#include <atomic>
#include <thread>

#include "backend_fixture.h"

using namespace Zil::Test;

// Eight workers create, map, fill, check and close buffers at the same time through the fixture's
// one backend. Each worker keeps its buffers in slots of its own and checks their pattern just
// before closing them, so memory handed to two holders shows as a wrong word. Failures go to one
// shared atomic counter, which is judged after the join together with the backend's buffer and
// chunk counts.
class Buffer_threads : public Backend_test
{
};

TEST_F(Buffer_threads, eight_threads_create_map_write_verify_and_close)
{
	constexpr int THREADS = 8;
	constexpr int ROUNDS = 300;
	constexpr int KEPT = 6; /* buffers each thread holds at once */

	std::atomic<int> failures{0};

	auto worker = [&](int t) {
		struct Held {
			std::uint32_t handle = 0;
			std::uint32_t *words = nullptr;
			std::size_t count = 0;
			std::uint32_t seed = 0;
		};
		Held held[KEPT];
		// The check comes before the unmap because words points into the mapping. The reset at the
		// end leaves handle 0, which marks the slot as empty.
		auto verify_and_close = [&](Held &h) {
			for (std::size_t i = 0; i < h.count; i++)
				if (h.words[i] != (h.seed ^ static_cast<std::uint32_t>(i))) {
					failures++;
					break;
				}
			if (zil_munmap(h.words, h.count * 4) != 0)
				failures++;
			zil_gem_close close_arg{h.handle, 0};
			if (request(ZIL_IOCTL_GEM_CLOSE, &close_arg) != 0)
				failures++;
			h = Held{};
		};
		for (int round = 0; round < ROUNDS; round++) {
			Held &h = held[round % KEPT];
			if (h.handle)
				verify_and_close(h);

			// One to five pages, by round and thread: round 2 of thread 3 gives 17 % 5 = 2, so 3
			// pages.
			std::uint64_t const size = 4096u * (1 + (round * 7 + t) % 5);
			zil_i915_gem_create create_arg{size, 0, 0};
			if (request(ZIL_IOCTL_I915_GEM_CREATE, &create_arg) != 0) {
				failures++;
				continue;
			}
			zil_i915_gem_mmap mmap_arg{};
			mmap_arg.handle = create_arg.handle;
			if (request(ZIL_IOCTL_I915_GEM_MMAP, &mmap_arg) != 0) {
				failures++;
				continue;
			}
			h.handle = create_arg.handle;
			h.words = reinterpret_cast<std::uint32_t *>(
			        static_cast<std::uintptr_t>(mmap_arg.addr_ptr));
			h.count = size / 4;
			h.seed = (static_cast<std::uint32_t>(t) << 24) ^ (h.handle * 0x9e3779b9u);
			for (std::size_t i = 0; i < h.count; i++)
				h.words[i] = h.seed ^ static_cast<std::uint32_t>(i);
		}
		for (Held &h : held)
			if (h.handle)
				verify_and_close(h);
	};

	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; t++)
		threads.emplace_back(worker, t);
	for (auto &thread : threads)
		thread.join();

	EXPECT_EQ(failures.load(), 0);
	EXPECT_EQ(backend().buffer_count(), 0u);
	/* at most 240 pages were live at once: one chunk, or two after bad luck */
	EXPECT_LE(backend().chunk_count(), 2u);
}
