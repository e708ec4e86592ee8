/*
 * The threads of the soak tests, each a client of the backend with data of
 * its own that it checks after every request that should have changed it.
 *
 *   Buffer_worker  creates, maps, writes, verifies and closes buffers,
 *                  holding a few at once.
 *   Exec_worker    fills a target (XY_COLOR_BLT) and stores markers
 *                  (MI_STORE_DATA_IMM) in a context of its own and checks
 *                  every pixel and marker, and its slot of a buffer that all
 *                  contexts share.
 *   Context_churn  creates a context, stores its count into its slot of the
 *                  shared buffer, checks it and destroys the context.
 *   Sharer         shares the shared buffer and buffers of its own through
 *                  PRIME (handle to descriptor and back) and writes them in
 *                  its context; the only thread that uses PRIME, since the
 *                  backend has one exported buffer at a time.
 *   Ballast_worker creates large buffers and keeps them in a list that
 *                  outlives it, so that the backend needs new VRAM chunks
 *                  and more quota while it runs.
 *
 * run() loops until the stop flag is set; a request that fails is tallied
 * and the round given up, so that the workers also serve under injected
 * faults. finish() then gives back what the worker still holds (call it
 * from one thread once the faults are cleared). Every buffer sits at an
 * address of its own in every context: gpu_address(handle).
 */
#ifndef ZIL_TEST_SOAK_WORKERS_H
#define ZIL_TEST_SOAK_WORKERS_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "soak_tally.h"

namespace Zil::Soak
{

constexpr std::uint64_t slot_size = 1u << 20; /* no executed buffer is larger */

inline std::uint64_t gpu_address(std::uint32_t handle)
{
	return 0x100000000ull + std::uint64_t(handle) * slot_size;
}

/* What a soak thread does: run() on its thread, finish() afterwards. */
class Worker
{
public:
	virtual ~Worker() = default;
	virtual void run(std::atomic<bool> const &stop) = 0;
	virtual void finish() = 0;
};

/* A buffer with its CPU mapping. */
struct Mapped {
	std::uint32_t handle = 0;
	std::uint32_t *words = nullptr;
	std::uint64_t size = 0;

	explicit operator bool() const { return words != nullptr; }
};

/* The requests the workers make, through their tally. */
class Client
{
	std::vector<std::uint32_t> _unclosed, _undestroyed;

protected:
	Tally &_tally;

	/* Closes the buffers and destroys the contexts whose release failed. */
	void _give_back();

public:
	explicit Client(Tally &tally) : _tally(tally) {}

	/* A created and mapped buffer, or an empty one when a request failed
	 * (then nothing is left behind unless a close failed too). */
	Mapped create(std::uint64_t size);

	/* Unmaps and closes, and empties the buffer; a handle whose closing
	 * failed is closed again by _give_back. */
	void release(Mapped &buffer);

	/* 0 when creation failed. */
	std::uint32_t context_create();
	/* Destroys and zeroes the context; one whose destruction failed is
	 * destroyed again by _give_back. */
	void context_destroy(std::uint32_t &ctx);

	/* EXECBUFFER2 of the buffers at their addresses, the batch last. */
	bool execute(std::uint32_t ctx, std::vector<std::uint32_t> const &handles);

	/* The handle that PRIME gives back for the buffer's descriptor (set in
	 * *fd); 0 when a request failed. */
	std::uint32_t share(std::uint32_t handle, int *fd = nullptr);

	/* Checks 'count' dwords from 'at' against 'expected', tallying them. */
	bool check(char const *what, std::uint32_t const *at, std::size_t count,
	           std::uint32_t expected);
};

/* Commands of the simulated GPU written into a mapped batch buffer. */
class Batch_writer
{
	std::uint32_t *_at;
	std::size_t _n = 0;

	void _address(std::uint64_t address);

public:
	explicit Batch_writer(Mapped const &batch) : _at(batch.words) {}

	/* XY_COLOR_BLT of w x h 32-bit pixels at the address */
	Batch_writer &fill(std::uint64_t address, std::uint32_t pitch, std::uint32_t w,
	                   std::uint32_t h, std::uint32_t colour);
	/* MI_STORE_DATA_IMM of one dword */
	Batch_writer &store(std::uint64_t address, std::uint32_t value);
	/* MI_BATCH_BUFFER_END */
	void end();
};

class Buffer_worker : public Worker, Client
{
	struct Held {
		Mapped buffer;
		std::uint32_t seed = 0;
	};

	unsigned const _index;
	std::vector<Held> _held;

	void _verify_and_release(Held &held);

public:
	Buffer_worker(Tally &tally, unsigned index, unsigned kept = 6);

	void run(std::atomic<bool> const &stop) override;
	void finish() override;
};

class Exec_worker : public Worker, Client
{
	unsigned const _index;
	Mapped const _shared; /* slot _index is this worker's */
	std::uint32_t _ctx = 0;
	Mapped _target, _marker, _batch;

	bool _ready();

public:
	static constexpr std::uint32_t width = 64, height = 48;

	Exec_worker(Tally &tally, unsigned index, Mapped const &shared);

	void run(std::atomic<bool> const &stop) override;
	void finish() override;
};

class Context_churn : public Worker, Client
{
	unsigned const _index;
	Mapped const _shared;
	Mapped _batch;

public:
	Context_churn(Tally &tally, unsigned index, Mapped const &shared);

	void run(std::atomic<bool> const &stop) override;
	void finish() override;
};

class Sharer : public Worker, Client
{
	unsigned const _index;
	Mapped const _shared;
	std::uint32_t _ctx = 0;
	Mapped _batch;

	void _share_own(std::uint32_t round);

public:
	Sharer(Tally &tally, unsigned index, Mapped const &shared);

	void run(std::atomic<bool> const &stop) override;
	void finish() override;
};

class Ballast_worker : public Worker, Client
{
	std::vector<Mapped> &_ballast;
	std::size_t const _most;
	std::function<bool()> const _enough;

public:
	static constexpr std::uint64_t size = 8u << 20;

	/* Adds buffers to the ballast until enough() holds, at most 'most';
	 * each holds its handle in its first and last dword. */
	Ballast_worker(Tally &tally, std::vector<Mapped> &ballast, std::size_t most,
	               std::function<bool()> enough);

	void run(std::atomic<bool> const &stop) override;
	void finish() override;

	/* Checks and releases the buffers of the ballast. */
	static void release_all(Tally &tally, std::vector<Mapped> &ballast);
};

} // namespace Zil::Soak

#endif
