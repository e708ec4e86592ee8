/*
 * Set-up of the context and execution tests: contexts with their sessions,
 * batches of the simulated GPU's command set, and EXECBUFFER2 with
 * soft-pinned entries.
 *
 *   class Exec : public Zil::Test::Context_test {};
 *   TEST_F(Exec, ...) {
 *           auto ctx = context_create();
 *           auto target = create(4096), batch = create(4096);
 *           write_batch(batch, Batch().store(0x10000, 7).end());
 *           ASSERT_EQ(execute(ctx, {{target, 0x10000}, {batch, 0x20000}}), 0);
 *   }
 */
#ifndef ZIL_TEST_CONTEXT_FIXTURE_H
#define ZIL_TEST_CONTEXT_FIXTURE_H

#include <cstring>
#include <map>
#include <optional>

#include "backend_fixture.h"

namespace Zil::Test
{

/* Commands of the simulated GPU, dword by dword. */
class Batch
{
	std::vector<std::uint32_t> _dw;

	Batch &_address(std::uint64_t address)
	{
		_dw.push_back(std::uint32_t(address));
		_dw.push_back(std::uint32_t(address >> 32));
		return *this;
	}

public:
	static constexpr std::uint32_t MI_NOOP = 0x00000000;
	static constexpr std::uint32_t MI_BATCH_BUFFER_END = 0x05000000;
	static constexpr std::uint32_t MI_STORE_DATA_IMM = 0x10000002;
	static constexpr std::uint32_t XY_COLOR_BLT = 0x54300005;

	/* MI_STORE_DATA_IMM of one dword */
	Batch &store(std::uint64_t address, std::uint32_t value)
	{
		_dw.push_back(MI_STORE_DATA_IMM);
		_address(address);
		_dw.push_back(value);
		return *this;
	}

	/* XY_COLOR_BLT of w x h 32-bit pixels at the address */
	Batch &fill(std::uint64_t address, std::uint32_t pitch, std::uint32_t w, std::uint32_t h,
	            std::uint32_t colour)
	{
		_dw.push_back(XY_COLOR_BLT);
		_dw.push_back(3u << 24 | 0xF0u << 16 | pitch);
		_dw.push_back(0);
		_dw.push_back(h << 16 | w);
		_address(address);
		_dw.push_back(colour);
		return *this;
	}

	Batch &raw(std::uint32_t dw)
	{
		_dw.push_back(dw);
		return *this;
	}

	Batch &noops(unsigned n)
	{
		_dw.insert(_dw.end(), n, MI_NOOP);
		return *this;
	}

	Batch &end() { return raw(MI_BATCH_BUFFER_END); }

	std::vector<std::uint32_t> const &dwords() const { return _dw; }
	std::size_t bytes() const { return _dw.size() * 4; }
};

/* One entry of an execution list: a buffer soft-pinned at an address. */
struct Entry {
	std::uint32_t handle;
	std::uint64_t address;
	std::uint32_t relocation_count = 0;
};

class Context_test : public Backend_test
{
	/* the session id of each context, by the id clients see */
	std::map<std::uint32_t, std::uint64_t> _session_of{};

protected:
	using Session = Orvane::Host::Test_gpu::Session;

	/* A new context's id; 0 (and a test failure) if creation failed. */
	std::uint32_t context_create()
	{
		auto const before = Orvane::Host::Test_gpu::sessions();
		zil_i915_gem_context_create arg{};
		int const result = request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg);
		EXPECT_EQ(result, 0) << "CONTEXT_CREATE, errno " << errno;
		if (result != 0)
			return 0;
		auto const after = Orvane::Host::Test_gpu::sessions();
		EXPECT_EQ(after.size(), before.size() + 1) << "a session of its own";
		if (!after.empty())
			_session_of[arg.ctx_id] = after.back().id;
		return arg.ctx_id;
	}

	int context_destroy(std::uint32_t ctx_id)
	{
		zil_i915_gem_context_destroy arg{ctx_id, 0};
		return request(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &arg);
	}

	/* The context's session if it is still open. */
	std::optional<Session> find_session(std::uint32_t ctx_id)
	{
		auto const known = _session_of.find(ctx_id);
		if (known == _session_of.end())
			return std::nullopt;
		for (Session const &s : Orvane::Host::Test_gpu::sessions())
			if (s.id == known->second)
				return s;
		return std::nullopt;
	}

	/* What the host GPU service shows of the context's session now. */
	Session session_of(std::uint32_t ctx_id)
	{
		std::optional<Session> const s = find_session(ctx_id);
		if (!s)
			ADD_FAILURE() << "context " << ctx_id << " has no live session";
		return s.value_or(Session{});
	}

	bool session_alive(std::uint32_t ctx_id) { return find_session(ctx_id).has_value(); }

	/* Writes the batch at the start of the buffer (through its CPU mapping). */
	void write_batch(std::uint32_t handle, Batch const &batch)
	{
		void *at = map(handle);
		ASSERT_NE(at, nullptr);
		std::memcpy(at, batch.dwords().data(), batch.bytes());
	}

	std::uint32_t dword(std::uint32_t handle, std::size_t offset)
	{
		auto const *at = static_cast<std::uint8_t const *>(map(handle));
		std::uint32_t value = 0;
		if (at)
			std::memcpy(&value, at + offset, 4);
		return value;
	}

	zil_i915_gem_execbuffer2 exec_record(std::uint32_t ctx_id,
	                                     std::vector<zil_i915_gem_exec_object2> &objects,
	                                     std::vector<Entry> const &entries,
	                                     std::uint64_t flags = ZIL_I915_EXEC_NO_RELOC)
	{
		objects.clear();
		for (Entry const &e : entries) {
			zil_i915_gem_exec_object2 o{};
			o.handle = e.handle;
			o.relocation_count = e.relocation_count;
			o.offset = e.address;
			objects.push_back(o);
		}
		zil_i915_gem_execbuffer2 exec{};
		exec.buffers_ptr = reinterpret_cast<std::uintptr_t>(objects.data());
		exec.buffer_count = std::uint32_t(objects.size());
		exec.flags = flags;
		exec.rsvd1 = ctx_id;
		return exec;
	}

	/* EXECBUFFER2 of the entries (the batch last unless flags select
	 * the first): 0, or -1 with errno. */
	int execute(std::uint32_t ctx_id, std::vector<Entry> const &entries,
	            std::uint64_t flags = ZIL_I915_EXEC_NO_RELOC)
	{
		std::vector<zil_i915_gem_exec_object2> objects;
		zil_i915_gem_execbuffer2 exec = exec_record(ctx_id, objects, entries, flags);
		return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
	}

	/* A buffer holding the batch. */
	std::uint32_t batch_buffer(Batch const &batch)
	{
		std::uint32_t const handle = create(4096);
		write_batch(handle, batch);
		return handle;
	}
};

/* A context test with one context created for it. */
class Context_in_use : public Context_test
{
protected:
	std::uint32_t ctx = 0;

	void SetUp() override
	{
		Context_test::SetUp();
		ctx = context_create();
		ASSERT_NE(ctx, 0u);
	}
};

/* The calls of every operation of a session, to compare before and after. */
inline std::vector<std::uint64_t> calls_of(Orvane::Host::Test_gpu::Session const &s)
{
	return std::vector<std::uint64_t>(std::begin(s.calls), std::end(s.calls));
}

} // namespace Zil::Test

#endif
