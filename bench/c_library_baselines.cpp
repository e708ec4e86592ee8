// Baselines that the library's own figures are compared with in one run:
// what the C library and the host kernel cost for the same work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unordered_map>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::size_t frame_bytes = 2048 * 2048 * 4;

void BM_Memset(benchmark::State &state)
{
	std::vector<unsigned char> frame(frame_bytes, 1);
	for (auto _ : state) {
		std::memset(frame.data(), 0x5a, frame.size());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes));
}
BENCHMARK(BM_Memset);

// memset of range(0) bytes, warm: beside the buffers of that size.
void BM_MemsetOf(benchmark::State &state)
{
	std::vector<unsigned char> bytes(std::size_t(state.range(0)), 1);
	for (auto _ : state) {
		std::memset(bytes.data(), 0x5a, bytes.size());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemsetOf)->Name("BM_Memset")->Arg(4096)->Arg(1048576)->Arg(16777216);

// A plain mmap and munmap of one page of a memory file: the floor of a CPU
// mapping of its own.
void BM_MmapBaseline(benchmark::State &state)
{
	int const fd = memfd_create("bench-page", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, 4096) != 0) {
		state.SkipWithError("memory file failed");
		return;
	}
	for (auto _ : state) {
		void *at = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
		if (at == MAP_FAILED) {
			state.SkipWithError("mmap failed");
			break;
		}
		benchmark::DoNotOptimize(at);
		munmap(at, 4096);
	}
	close(fd);
}
BENCHMARK(BM_MmapBaseline);

void BM_Memcpy(benchmark::State &state)
{
	std::vector<unsigned char> src(frame_bytes, 1), dst(frame_bytes, 2);
	for (auto _ : state) {
		std::memcpy(dst.data(), src.data(), dst.size());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame_bytes));
}
BENCHMARK(BM_Memcpy);

// The cheapest request that a kernel device could answer.
void BM_KernelIoctl(benchmark::State &state)
{
	int fds[2];
	if (pipe(fds) != 0) {
		state.SkipWithError("pipe failed");
		return;
	}
	int pending = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(ioctl(fds[0], FIONREAD, &pending));
	}
	close(fds[0]);
	close(fds[1]);
}
BENCHMARK(BM_KernelIoctl);

// One byte there and back between two threads over two pipes: the floor of
// any asynchronous completion.
void BM_PipePingPong(benchmark::State &state)
{
	int there[2], back[2];
	if (pipe(there) != 0 || pipe(back) != 0) {
		state.SkipWithError("pipe failed");
		return;
	}
	std::thread peer([&] {
		char byte;
		while (read(there[0], &byte, 1) == 1 && byte != 0) {
			if (write(back[1], &byte, 1) != 1)
				break;
		}
	});
	char byte = 1;
	for (auto _ : state) {
		if (write(there[1], &byte, 1) != 1 || read(back[0], &byte, 1) != 1) {
			state.SkipWithError("pipe transfer failed");
			break;
		}
	}
	byte = 0;
	if (write(there[1], &byte, 1) != 1)
		state.SkipWithError("pipe shutdown failed");
	peer.join();
	for (int fd : {there[0], there[1], back[0], back[1]})
		close(fd);
}
BENCHMARK(BM_PipePingPong);

// A hash map insert and erase with a malloc and free of 192 bytes, among
// that many live entries: the floor of a registry of heap objects.
void BM_MallocMapBaseline(benchmark::State &state)
{
	std::unordered_map<std::uint64_t, void *> map;
	std::uint64_t key = 0;
	for (std::int64_t i = 0; i < state.range(0); i++)
		map.emplace(++key, std::malloc(192));
	for (auto _ : state) {
		std::uint64_t const k = ++key;
		void *object = std::malloc(192);
		benchmark::DoNotOptimize(object);
		map.emplace(k, object);
		auto const at = map.find(k);
		std::free(at->second);
		map.erase(at);
	}
	for (auto &entry : map)
		std::free(entry.second);
}
BENCHMARK(BM_MallocMapBaseline)->Arg(100000);

} // namespace
