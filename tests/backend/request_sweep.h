/*
 * Every kind of backend request under a fault sweep (support/fault_sweep.h):
 * each run starts from a new backend object (zil_init) and the state the
 * kind prepares, then makes the request with the seam armed. A request
 * either succeeds or fails with a definite errno; a failed one leaves no
 * buffer, context, session or sync object behind (the VRAM chunks it made
 * stay registered in the main session, imports and GPU mappings that an
 * EXECBUFFER2 made before it failed stay with its context, as described),
 * and the next requests work: a buffer is created, mapped, written and
 * closed, and where the kind has a context a batch runs in it.
 *
 *   class Faults : public Zil::Test::Request_sweep {};
 *   TEST_F(Faults, ...) { for (auto const &kind : kinds()) sweep(seam, kind); }
 */
#ifndef ZIL_TEST_REQUEST_SWEEP_H
#define ZIL_TEST_REQUEST_SWEEP_H

#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "support/fault_sweep.h"

namespace Zil::Test
{

class Request_sweep : public Context_test
{
protected:
	/* What a kind's runs share: the buffers and context it prepared. */
	struct Prepared {
		std::uint32_t buffer = 0, batch = 0, ctx = 0;
		std::uint32_t other = 0; /* the context or sync object the request ends */
		void *address = nullptr;
		/* the execution of the batch, made before the request so that
		 * nothing of the test allocates while it runs */
		std::vector<zil_i915_gem_exec_object2> objects{};
		zil_i915_gem_execbuffer2 exec{};
	};

	struct Kind {
		std::string name;
		std::function<void(Prepared &)> prepare; /* after the new backend */
		std::function<int(Prepared &)> request;  /* 0, or -1 with errno */
	};

	Prepared prepared{};

	static constexpr std::uint64_t target_address = 0x100000;
	static constexpr std::uint64_t batch_address = 0x200000;

	/* What a failed request may not leave behind. */
	struct Held {
		std::uint64_t buffers;
		std::set<std::uint64_t> sessions;

		bool operator==(Held const &other) const
		{
			return buffers == other.buffers && sessions == other.sessions;
		}
	};

	Held held()
	{
		Held h{Zil::call() ? backend().buffer_count() : 0, {}};
		for (Session const &s : Orvane::Host::Test_gpu::sessions())
			h.sessions.insert(s.id);
		return h;
	}

	/* A target and a batch that stores into it, ready to run in a new
	 * context. */
	void prepare_execution(Prepared &p)
	{
		p.ctx = context_create();
		p.buffer = create(4096);
		p.batch = batch_buffer(Batch().store(target_address, 0x5eed).end());
		p.exec = exec_record(p.ctx, p.objects,
		                     {{p.buffer, target_address}, {p.batch, batch_address}});
	}

	static int execute_prepared(Prepared &p)
	{
		return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &p.exec);
	}

	std::vector<Kind> kinds()
	{
		auto nothing = [](Prepared &) {};
		auto a_buffer = [this](Prepared &p) { p.buffer = create(4096); };
		auto a_mapped_buffer = [this](Prepared &p) {
			p.buffer = create(4096);
			p.address = map(p.buffer);
		};
		auto a_context = [this](Prepared &p) { p.ctx = context_create(); };
		return {
		        {"GEM_CREATE of the first buffer (a new chunk)", nothing,
		         [](Prepared &) {
			         zil_i915_gem_create arg{4096, 0, 0};
			         return request(ZIL_IOCTL_I915_GEM_CREATE, &arg);
		         }},
		        {"GEM_CREATE in a chunk that has room", a_buffer,
		         [](Prepared &) {
			         zil_i915_gem_create arg{8192, 0, 0};
			         return request(ZIL_IOCTL_I915_GEM_CREATE, &arg);
		         }},
		        {"GEM_CREATE larger than a chunk", nothing,
		         [](Prepared &) {
			         zil_i915_gem_create arg{20u << 20, 0, 0};
			         return request(ZIL_IOCTL_I915_GEM_CREATE, &arg);
		         }},
		        {"GEM_MMAP", a_buffer,
		         [](Prepared &p) {
			         zil_i915_gem_mmap arg{};
			         arg.handle = p.buffer;
			         return request(ZIL_IOCTL_I915_GEM_MMAP, &arg);
		         }},
		        {"zil_munmap", a_mapped_buffer,
		         [](Prepared &p) { return zil_munmap(p.address, 4096); }},
		        {"GEM_CLOSE of a mapped buffer", a_mapped_buffer,
		         [](Prepared &p) {
			         zil_gem_close arg{p.buffer, 0};
			         return request(ZIL_IOCTL_GEM_CLOSE, &arg);
		         }},
		        {"GEM_BUSY", a_buffer,
		         [](Prepared &p) {
			         zil_i915_gem_busy arg{};
			         arg.handle = p.buffer;
			         return request(ZIL_IOCTL_I915_GEM_BUSY, &arg);
		         }},
		        {"GETPARAM", nothing,
		         [](Prepared &) {
			         std::int32_t value = 0;
			         zil_i915_getparam arg{ZIL_I915_PARAM_CHIPSET_ID, 0,
			                               reinterpret_cast<std::uintptr_t>(&value)};
			         return request(ZIL_IOCTL_I915_GETPARAM, &arg);
		         }},
		        {"QUERY of the topology", nothing,
		         [](Prepared &) {
			         std::uint8_t data[512] = {};
			         zil_i915_query_item item{ZIL_I915_QUERY_TOPOLOGY_INFO,
			                                  std::int32_t(sizeof data), 0,
			                                  reinterpret_cast<std::uintptr_t>(data)};
			         zil_i915_query arg{1, 0, reinterpret_cast<std::uintptr_t>(&item)};
			         int const result = request(ZIL_IOCTL_I915_QUERY, &arg);
			         return result == 0 && item.length > 0 ? 0 : -1;
		         }},
		        {"CONTEXT_CREATE", nothing,
		         [](Prepared &) {
			         zil_i915_gem_context_create arg{};
			         return request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg);
		         }},
		        {"CONTEXT_GETPARAM", a_context,
		         [](Prepared &p) {
			         zil_i915_gem_context_param arg{p.ctx, 0,
			                                        ZIL_I915_CONTEXT_PARAM_GTT_SIZE, 0};
			         return request(ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM, &arg);
		         }},
		        {"CONTEXT_DESTROY of a context that ran a batch",
		         [this](Prepared &p) {
			         prepare_execution(p);
			         EXPECT_EQ(execute_prepared(p), 0);
			         p.ctx = 0; /* the probe runs without it */
			         zil_i915_gem_context_create arg{};
			         EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg), 0);
			         p.other = arg.ctx_id;
		         },
		         [](Prepared &p) {
			         zil_i915_gem_context_destroy arg{p.other, 0};
			         return request(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &arg);
		         }},
		        {"EXECBUFFER2, the first in its context (imports, mappings)",
		         [this](Prepared &p) { prepare_execution(p); },
		         [](Prepared &p) { return execute_prepared(p); }},
		        {"EXECBUFFER2 again (imported, mapped)",
		         [this](Prepared &p) {
			         prepare_execution(p);
			         EXPECT_EQ(execute_prepared(p), 0);
		         },
		         [](Prepared &p) { return execute_prepared(p); }},
		        {"zil_unmap_ppgtt",
		         [this](Prepared &p) {
			         prepare_execution(p);
			         EXPECT_EQ(execute_prepared(p), 0);
		         },
		         [](Prepared &p) {
			         zil_unmap_ppgtt(p.buffer);
			         return 0;
		         }},
		        {"PRIME_HANDLE_TO_FD", a_buffer,
		         [](Prepared &p) {
			         zil_prime_handle arg{p.buffer, 0, -1};
			         return request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &arg);
		         }},
		        {"SYNCOBJ_CREATE", nothing,
		         [](Prepared &) {
			         zil_syncobj_create arg{};
			         return request(ZIL_IOCTL_SYNCOBJ_CREATE, &arg);
		         }},
		        {"SYNCOBJ_DESTROY",
		         [](Prepared &p) {
			         zil_syncobj_create arg{};
			         EXPECT_EQ(request(ZIL_IOCTL_SYNCOBJ_CREATE, &arg), 0);
			         p.other = arg.handle;
		         },
		         [](Prepared &p) {
			         zil_syncobj_destroy arg{p.other, 0};
			         return request(ZIL_IOCTL_SYNCOBJ_DESTROY, &arg);
		         }},
		};
	}

	/* The next requests after a failure: a buffer made, mapped, written
	 * and closed; a batch in the kind's context. "" when they work. */
	std::string next_requests_fail(Prepared &p)
	{
		zil_i915_gem_create create_arg{4096, 0, 0};
		if (request(ZIL_IOCTL_I915_GEM_CREATE, &create_arg) != 0)
			return "GEM_CREATE fails, errno " + std::to_string(errno);
		zil_i915_gem_mmap map_arg{};
		map_arg.handle = create_arg.handle;
		if (request(ZIL_IOCTL_I915_GEM_MMAP, &map_arg) != 0)
			return "GEM_MMAP fails, errno " + std::to_string(errno);
		std::memset(reinterpret_cast<void *>(std::uintptr_t(map_arg.addr_ptr)), 0x5a, 4096);
		zil_gem_close close_arg{create_arg.handle, 0};
		if (request(ZIL_IOCTL_GEM_CLOSE, &close_arg) != 0)
			return "GEM_CLOSE fails, errno " + std::to_string(errno);
		if (p.ctx && p.buffer && p.batch && session_alive(p.ctx)) {
			if (execute_prepared(p) != 0)
				return "EXECBUFFER2 fails, errno " + std::to_string(errno);
			if (dword(p.buffer, 0) != 0x5eed)
				return "the batch did not run";
		}
		return "";
	}

	/* Sweeps one kind over the seam; the number of the seam's events
	 * that the request makes when nothing fails. */
	unsigned long sweep(Fault_seam &seam, Kind const &kind)
	{
		SCOPED_TRACE(kind.name);
		Held before{};
		Fault_sweep options;
		options.error = any_definite_errno;
		options.may_absorb = true;
		/* completions are polled while the engine runs, and handles
		 * and quotas grow over the process's life */
		options.steady = false;
		options.prepare = [&] {
			Orvane::Host::Test_gpu::reset();
			zil_init();
			prepared = Prepared{};
			kind.prepare(prepared);
			before = held();
		};
		options.left_behind = [&]() -> std::string {
			if (!(held() == before))
				return "a buffer, context or session";
			return next_requests_fail(prepared);
		};
		return sweep_faults(seam, [&] { return kind.request(prepared) == 0; }, options);
	}
};

} // namespace Zil::Test

#endif
