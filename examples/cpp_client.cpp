// A GPU client of libzil in C++: it starts the library with zil_init,
// holds buffers and a context in objects that release them, fills a square
// with XY_COLOR_BLT, copies it with XY_SRC_COPY_BLT, stores a marker with
// MI_STORE_DATA_IMM, and checks the result through the CPU mappings. The
// batch is the first entry of the execution list here (BATCH_FIRST). Then
// it shares the target through PRIME (descriptor 44) and reads the copy
// back through the imported handle.
//
// Build against an installed libzil:
//   c++ -std=c++17 cpp_client.cpp $(pkg-config --cflags --libs zil) -o cpp_client
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <zil.h>
#include <zil_backend.h>
#include <zil_i915.h>

namespace
{

constexpr int fd = -1; // the backend does not look at the descriptor

struct Request_failed : std::runtime_error {
	Request_failed(char const *what, int error)
	    : std::runtime_error(std::string(what) + " failed: " + std::strerror(error))
	{
	}
};

template <typename T> void request(unsigned long code, T &arg, char const *name)
{
	if (zilIoctl(fd, code, &arg) != 0)
		throw Request_failed(name, errno);
}

class Buffer
{
	std::uint32_t _handle = 0;
	void *_cpu = nullptr;

public:
	explicit Buffer(std::uint64_t size)
	{
		zil_i915_gem_create create{};
		create.size = size;
		request(ZIL_IOCTL_I915_GEM_CREATE, create, "GEM_CREATE");
		_handle = create.handle;
		try {
			_cpu = map(_handle);
		} catch (...) {
			close();
			throw;
		}
	}

	// The CPU mapping of a buffer by its handle: the same for every request.
	static void *map(std::uint32_t handle)
	{
		zil_i915_gem_mmap map{};
		map.handle = handle;
		request(ZIL_IOCTL_I915_GEM_MMAP, map, "GEM_MMAP");
		return reinterpret_cast<void *>(static_cast<std::uintptr_t>(map.addr_ptr));
	}
	~Buffer() { close(); }
	Buffer(Buffer const &) = delete;
	Buffer &operator=(Buffer const &) = delete;

	void close()
	{
		if (!_handle)
			return;
		zil_gem_close arg{};
		arg.handle = _handle;
		_handle = 0;
		zilIoctl(fd, ZIL_IOCTL_GEM_CLOSE, &arg);
	}

	std::uint32_t handle() const { return _handle; }
	std::uint32_t *dwords() const { return static_cast<std::uint32_t *>(_cpu); }
};

class Context
{
	std::uint32_t _id = 0;

public:
	Context()
	{
		zil_i915_gem_context_create create{};
		request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, create, "GEM_CONTEXT_CREATE");
		_id = create.ctx_id;
	}
	~Context()
	{
		zil_i915_gem_context_destroy arg{};
		arg.ctx_id = _id;
		zilIoctl(fd, ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &arg);
	}
	Context(Context const &) = delete;
	Context &operator=(Context const &) = delete;

	std::uint32_t id() const { return _id; }
};

constexpr unsigned width = 128, height = 64, pitch = width * 4;
constexpr std::uint64_t target_address = 0x10000000, batch_address = 0x20000000;
constexpr std::uint32_t colour = 0xFF20A040, marker = 0xC0FFEE00;
constexpr unsigned marker_dword = 512; // in the batch buffer, behind the commands

std::uint32_t yx(unsigned x, unsigned y)
{
	return std::uint32_t(y) << 16 | x;
}

std::vector<std::uint32_t> batch()
{
	std::uint32_t const lo = std::uint32_t(target_address);
	std::uint32_t const hi = std::uint32_t(target_address >> 32);
	std::uint64_t const m = batch_address + marker_dword * 4;
	return {// XY_COLOR_BLT: BR13 (32 bpp, fill, pitch), y1x1, y2x2, address, colour
	        0x54300005, 3u << 24 | 0xF0u << 16 | pitch, yx(0, 0), yx(16, 16), lo, hi, colour,
	        // XY_SRC_COPY_BLT: BR13 (32 bpp, copy, pitch), destination y1x1, y2x2,
	        // address, source y1x1, source pitch, source address
	        0x54F00008, 3u << 24 | 0xCCu << 16 | pitch, yx(100, 40), yx(116, 56), lo, hi,
	        yx(0, 0), pitch, lo, hi,
	        // MI_STORE_DATA_IMM: address, one data dword
	        0x10000002, std::uint32_t(m), std::uint32_t(m >> 32), marker,
	        // MI_BATCH_BUFFER_END
	        0x05000000};
}

// Buffer sharing through PRIME: the backend hands out one descriptor, 44,
// for the buffer exported last; importing it gives that buffer's handle, and
// zil_lseek tells its size.
int share(Buffer const &target)
{
	int prime_fd = -1;
	if (zilPrimeHandleToFD(fd, target.handle(), 0, &prime_fd) != 0)
		throw Request_failed("PRIME_HANDLE_TO_FD", errno);
	long const size = zil_lseek(prime_fd, 0, SEEK_END);

	std::uint32_t imported = 0;
	if (zilPrimeFDToHandle(fd, prime_fd, &imported) != 0)
		throw Request_failed("PRIME_FD_TO_HANDLE", errno);

	// the imported handle names the same buffer: its mapping shows the copy
	auto const *px = static_cast<std::uint32_t const *>(Buffer::map(imported));
	if (imported != target.handle() || size != long(pitch) * height ||
	    px[40 * width + 100] != colour) {
		std::fprintf(stderr, "cpp_client: sharing through descriptor %d gave handle %u\n",
		             prime_fd, imported);
		return 1;
	}
	std::printf("cpp_client: shared handle %u through descriptor %d, %ld bytes\n", imported,
	            prime_fd, size);
	return 0;
}

int run()
{
	Context context;
	Buffer target(std::uint64_t(pitch) * height);
	Buffer commands(4096);

	std::memset(target.dwords(), 0, std::size_t(pitch) * height);
	std::vector<std::uint32_t> const b = batch();
	std::memcpy(commands.dwords(), b.data(), b.size() * 4);

	zil_i915_gem_exec_object2 objects[2]{};
	objects[0].handle = commands.handle(); // the batch, first with BATCH_FIRST
	objects[0].offset = batch_address;
	objects[1].handle = target.handle();
	objects[1].offset = target_address;

	zil_i915_gem_execbuffer2 exec{};
	exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(objects);
	exec.buffer_count = 2;
	exec.batch_len = std::uint32_t(b.size() * 4);
	exec.flags = ZIL_I915_EXEC_NO_RELOC | ZIL_I915_EXEC_BATCH_FIRST;
	exec.rsvd1 = context.id();
	request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, exec, "GEM_EXECBUFFER2");

	// EXECBUFFER2 returned after the batch completed: the buffers are idle
	zil_i915_gem_busy busy{};
	busy.handle = target.handle();
	request(ZIL_IOCTL_I915_GEM_BUSY, busy, "GEM_BUSY");

	std::uint32_t const *px = target.dwords();
	bool const ok = busy.busy == 0 && commands.dwords()[marker_dword] == marker &&
	                px[0] == colour && px[15 * width + 15] == colour && px[16] == 0 &&
	                px[40 * width + 100] == colour && px[55 * width + 115] == colour &&
	                px[56 * width + 115] == 0 && px[40 * width + 99] == 0;
	if (!ok) {
		std::fprintf(stderr, "cpp_client: the batch did not do what it should\n");
		return 1;
	}
	std::printf("cpp_client: filled and copied a square in context %u, marker 0x%08x\n",
	            context.id(), commands.dwords()[marker_dword]);
	return share(target);
}

} // namespace

int main()
{
	try {
		// zil_init logs why and leaves requests failing with EIO when the
		// VFS offers no /dev/gpu; it raises when the main GPU session
		// cannot be opened.
		zil_init();
		return run();
	} catch (std::exception const &e) {
		std::fprintf(stderr, "cpp_client: %s\n", e.what());
	} catch (...) {
		std::fprintf(stderr, "cpp_client: the library could not start\n");
	}
	return 1;
}
