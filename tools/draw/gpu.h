/*
 * The GPU objects that zil-draw uses, each released when it goes out of
 * scope: a buffer with its CPU mapping and a context.
 */
#ifndef ZIL_DRAW_GPU_H
#define ZIL_DRAW_GPU_H

#include <cstdint>

namespace Draw
{

class Gem_buffer
{
	std::uint32_t _handle = 0;
	std::uint64_t _size = 0;
	void *_cpu = nullptr;

public:
	/* GEM_CREATE of at least size bytes, then GEM_MMAP */
	explicit Gem_buffer(std::uint64_t size);
	~Gem_buffer();

	Gem_buffer(Gem_buffer const &) = delete;
	Gem_buffer &operator=(Gem_buffer const &) = delete;

	/* GEM_CLOSE; raises when the device refuses */
	void close();

	std::uint32_t handle() const { return _handle; }
	std::uint64_t size() const { return _size; }
	void *cpu() const { return _cpu; }
};

class Context
{
	std::uint32_t _id = 0;

public:
	Context();
	~Context();

	Context(Context const &) = delete;
	Context &operator=(Context const &) = delete;

	/* CONTEXT_DESTROY; raises when the device refuses */
	void destroy();

	std::uint32_t id() const { return _id; }
};

/* One entry of an execution: a buffer soft-pinned at a GPU address. */
struct Placement {
	Gem_buffer const *buffer;
	std::uint64_t address;
};

/* EXECBUFFER2 of the placements in the context; the last one is the batch,
 * whose first batch_bytes bytes hold the commands. Returns once the batch
 * has completed. */
void execute(Context const &context, Placement const *placements, unsigned count,
             std::uint32_t batch_bytes);

} // namespace Draw

#endif
