/*
 * Buffers as the main GPU session sees them: one VRAM allocation per chunk,
 * quota upgrades and their retries, refused upgrades and other session
 * failures, and the release of everything at teardown.
 */
#include "backend_fixture.h"

using namespace Zil::Test;
using Gpu::Op;
using Gpu::Raise;
using Orvane::Host::Test_log::Capture;
namespace Test_gpu = Orvane::Host::Test_gpu;

namespace
{

constexpr std::uint64_t MiB = 1024 * 1024;

// count covers calls that ended in an exception too. The number of refusals before a success
// depends on the session's quota, so tests that want to know about finished allocations use this
// difference.
std::uint64_t succeeded(Test_gpu::Session const &s, Op op)
{
	return s.count(op) - s.raised_count(op);
}

} // namespace

class Buffer_session : public Backend_test
{
};

TEST_F(Buffer_session, one_alloc_vram_per_chunk_and_none_for_the_next_small_buffers)
{
	create(4096);
	EXPECT_EQ(succeeded(main_session(), Op::ALLOC_VRAM), 1u);

	std::uint64_t const calls_before = main_session().count(Op::ALLOC_VRAM);
	// Starts at 1 because one buffer exists already: together they are 4096 pages of 4096 bytes,
	// exactly the 16 MiB of chunk 0.
	for (int i = 1; i < 4096; i++)
		create(4096);
	// Compares all calls and not just the successful ones, so even an attempt that the session
	// refused would be noticed.
	EXPECT_EQ(main_session().count(Op::ALLOC_VRAM), calls_before) << "chunk 0 serves them all";

	create(4096);
	EXPECT_EQ(succeeded(main_session(), Op::ALLOC_VRAM), 2u);
	EXPECT_EQ(main_session().vram, 2u);
}

TEST_F(Buffer_session, a_fresh_main_session_upgrades_several_times_for_its_first_chunk)
{
	Test_gpu::Session const fresh = main_session();
	EXPECT_EQ(fresh.ram_quota, 1 * MiB);
	EXPECT_EQ(fresh.count(Op::UPGRADE), 0u);

	create(4096);

	Test_gpu::Session const after = main_session();
	// Starting from 1 MiB, seven upgrades give 1 + 7 * 2 = 15 MiB, too little for a 16 MiB chunk,
	// and the eighth gives 17 MiB. Hence the lower bound of 8; the session may need some more for
	// itself.
	std::uint64_t const upgrades = after.count(Op::UPGRADE);
	/* 16 MiB of VRAM out of 1 MiB of quota, 2 MiB per upgrade */
	EXPECT_GE(upgrades, 8u);
	EXPECT_EQ(after.ram_quota, fresh.ram_quota + upgrades * 2 * MiB);
	EXPECT_EQ(after.cap_quota, fresh.cap_quota);
	// Ties the two counters together: each refused allocation is answered by one upgrade, and the
	// attempt after the last upgrade is the one that succeeds.
	EXPECT_EQ(after.raised_count(Op::ALLOC_VRAM), upgrades);
	EXPECT_EQ(succeeded(after, Op::ALLOC_VRAM), 1u);
	EXPECT_GE(after.ram_quota, after.ram_used);
}

// One quota exception to raise in ALLOC_VRAM, and the upgrades that the backend must answer it
// with. The amounts are counted in steps, so the test multiplies them by the step size.
struct Injection {
	Raise what;
	unsigned nth;
	std::uint64_t ram_upgrades; /* 2 MiB each */
	std::uint64_t cap_upgrades; /* 2 capabilities each */
};

class Buffer_session_retry : public Backend_test, public ::testing::WithParamInterface<Injection>
{
};

TEST_P(Buffer_session_retry, quota_exceptions_are_answered_by_an_upgrade_and_a_retry)
{
	/* a session with room for the chunk: no upgrade of its own */
	backend().main_connection().upgrade_ram(32 * MiB);
	// Taken after the test's own upgrade of 32 MiB, so that the differences below contain just
	// what the backend asked for.
	Test_gpu::Session const before = main_session();

	Test_gpu::inject(Op::ALLOC_VRAM, GetParam().nth, GetParam().what,
	                 backend().main_connection());
	std::uint32_t const handle = create(4096);
	EXPECT_NE(handle, 0u);

	Test_gpu::Session const after = main_session();
	EXPECT_EQ(after.ram_quota - before.ram_quota, GetParam().ram_upgrades * 2 * MiB);
	EXPECT_EQ(after.cap_quota - before.cap_quota, GetParam().cap_upgrades * 2);
	EXPECT_EQ(after.count(Op::UPGRADE) - before.count(Op::UPGRADE),
	          GetParam().ram_upgrades + GetParam().cap_upgrades);
	EXPECT_EQ(succeeded(after, Op::ALLOC_VRAM), 1u);
	EXPECT_EQ(backend().chunk_count(), 1u) << "interrupted chunks left the registry";
}

// A lack of capabilities must add 2 capabilities and no RAM, a lack of RAM must add 2 MiB and no
// capabilities. Either way there is one UPGRADE call, so upgrading both on any exception would
// fail the test.
INSTANTIATE_TEST_SUITE_P(Injected, Buffer_session_retry,
                         ::testing::Values(Injection{Raise::OUT_OF_CAPS, 1, 0, 1},
                                           Injection{Raise::OUT_OF_RAM, 1, 1, 0}));

TEST_F(Buffer_session, caps_and_ram_exhaustion_at_chosen_calls_are_both_retried)
{
	backend().main_connection().upgrade_ram(32 * MiB);
	Test_gpu::Session const before = main_session();
	auto &main = backend().main_connection();
	// The calls 1, 2 and 3 raise in turn and the fourth succeeds. Two capability upgrades make 2 *
	// 2 = 4, one RAM upgrade makes 2 MiB, which shows that the retry goes on when the kind of
	// exception changes.
	Test_gpu::inject(Op::ALLOC_VRAM, 1, Raise::OUT_OF_CAPS, main);
	Test_gpu::inject(Op::ALLOC_VRAM, 2, Raise::OUT_OF_RAM, main);
	Test_gpu::inject(Op::ALLOC_VRAM, 3, Raise::OUT_OF_CAPS, main);

	create(4096);

	Test_gpu::Session const after = main_session();
	EXPECT_EQ(after.raised_count(Op::ALLOC_VRAM) - before.raised_count(Op::ALLOC_VRAM), 3u);
	EXPECT_EQ(after.cap_quota - before.cap_quota, 4u);
	EXPECT_EQ(after.ram_quota - before.ram_quota, 2 * MiB);
	EXPECT_EQ(backend().chunk_count(), 1u);
	EXPECT_EQ(backend().buffer_count(), 1u);
}

TEST_F(Buffer_session, a_refused_upgrade_fails_gem_create_cleanly)
{
	create(4096); /* chunk 0 */
	// Fills chunk 0, so that the next create cannot be served without new VRAM. The heap and
	// buffer counts are read after this and are the state that the failure has to restore.
	for (int i = 1; i < 4096; i++)
		create(4096);
	std::size_t const heap = backend().heap().consumed();
	std::uint64_t const buffers = backend().buffer_count();
	Test_gpu::Session const before = main_session();

	/* no budget left for the 16 MiB of the next chunk */
	Orvane::Host::Settings::set_ram_budget(Test_gpu::budget().ram_used + MiB);
	// The budget has 1 MiB left, less than the 2 MiB of a single upgrade, so the first upgrade
	// that this request asks for is refused already.
	zil_i915_gem_create arg{4096, 0x4321, 0};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), -1);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_EQ(arg.size, 4096u);
	EXPECT_EQ(arg.handle, 0x4321u);

	Test_gpu::Session const after = main_session();
	EXPECT_EQ(backend().chunk_count(), 1u);
	EXPECT_EQ(backend().buffer_count(), buffers);
	EXPECT_EQ(backend().heap().consumed(), heap);
	EXPECT_EQ(after.vram, before.vram);
	// Uses the successful calls because the failed request may well have called ALLOC_VRAM before
	// it asked for the upgrade.
	EXPECT_EQ(succeeded(after, Op::ALLOC_VRAM), succeeded(before, Op::ALLOC_VRAM));

	/* with budget again, the same request goes through */
	Orvane::Host::Settings::set_ram_budget(8ull << 30);
	EXPECT_NE(create(4096), 0u);
	EXPECT_EQ(backend().chunk_count(), 2u);
}

TEST_F(Buffer_session, a_refused_first_upgrade_leaves_no_chunk_behind)
{
	std::size_t const heap = backend().heap().consumed();
	// The budget is set to what is in use, so no upgrade at all can be granted. A fresh session
	// cannot hold a chunk without one, and the failure hits the very first chunk.
	Orvane::Host::Settings::set_ram_budget(Test_gpu::budget().ram_used);
	errno = 0;
	zil_i915_gem_create arg{4096, 0, 0};
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), -1);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_EQ(backend().chunk_count(), 0u);
	EXPECT_EQ(backend().heap().consumed(), heap);
	EXPECT_EQ(main_session().vram, 0u);
}

struct Refusal {
	char const *what;
	Raise quota_exception; /* raised by the first alloc_vram */
	bool caps;             /* the budget refuses capabilities, else RAM */
};

class Buffer_session_refusal : public Backend_test, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(Buffer_session_refusal, a_refused_upgrade_after_a_quota_exception_fails_cleanly)
{
	/* room for the chunk, so the only upgrade is the one the injection asks */
	backend().main_connection().upgrade_ram(32 * MiB);
	std::size_t const heap = backend().heap().consumed();
	Test_gpu::Session const before = main_session();

	// Read after upgrade_ram, which needs budget itself, and before the limits are tightened,
	// because the copy also serves to restore them at the end.
	Test_gpu::Budget const budget = Test_gpu::budget();
	// Limits just the resource that the injected exception asks for. The other one stays
	// available, so an upgrade of the wrong kind would succeed and the request would not fail as
	// expected.
	if (GetParam().caps)
		Test_gpu::set_cap_budget(budget.caps_used);
	else
		Test_gpu::set_ram_budget(budget.ram_used);
	// The session has room for the chunk, but this makes its first allocation report a lack of
	// quota. The upgrade that follows then meets the exhausted budget.
	Test_gpu::inject(Op::ALLOC_VRAM, 1, GetParam().quota_exception,
	                 backend().main_connection());

	zil_i915_gem_create arg{4096, 0x55, 0};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), -1) << GetParam().what;
	EXPECT_EQ(errno, ENOMEM) << GetParam().what;
	EXPECT_EQ(arg.handle, 0x55u);

	Test_gpu::Session const after = main_session();
	// A refused upgrade must not count as granted: both quotas are as before, although an upgrade
	// was tried.
	EXPECT_EQ(after.ram_quota, before.ram_quota) << GetParam().what;
	EXPECT_EQ(after.cap_quota, before.cap_quota) << GetParam().what;
	EXPECT_EQ(after.vram, 0u);
	EXPECT_EQ(backend().chunk_count(), 0u);
	EXPECT_EQ(backend().buffer_count(), 0u);
	EXPECT_EQ(backend().heap().consumed(), heap);

	/* the lock was released, and with budget again the request goes through */
	Test_gpu::set_cap_budget(budget.cap_budget);
	Test_gpu::set_ram_budget(budget.ram_budget);
	EXPECT_NE(create(4096), 0u);
	EXPECT_EQ(backend().chunk_count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Budgets, Buffer_session_refusal,
                         ::testing::Values(Refusal{"capabilities", Raise::OUT_OF_CAPS, true},
                                           Refusal{"RAM", Raise::OUT_OF_RAM, false}));

struct Failure {
	Raise what;
	int error;
};

class Buffer_session_failure : public Backend_test, public ::testing::WithParamInterface<Failure>
{
};

TEST_P(Buffer_session_failure, other_session_failures_end_the_request_with_a_definite_errno)
{
	std::size_t const heap = backend().heap().consumed();
	// The exception is raised once, so the create at the end of the test meets a working session
	// and its success depends on what the failure left behind.
	Test_gpu::inject(Op::ALLOC_VRAM, 1, GetParam().what, backend().main_connection());
	zil_i915_gem_create arg{4096, 0, 0};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), -1);
	EXPECT_EQ(errno, GetParam().error);
	EXPECT_EQ(backend().chunk_count(), 0u);
	EXPECT_EQ(backend().heap().consumed(), heap);

	/* the backend lock was released: the next request is served */
	EXPECT_NE(create(4096), 0u);
}

// The first two are session errors that no upgrade can cure and get the request boundary's EINVAL.
// The other two mean that the component's own budget ran out, which is reported as ENOMEM.
INSTANTIATE_TEST_SUITE_P(Injected, Buffer_session_failure,
                         ::testing::Values(Failure{Raise::INVALID_STATE, EINVAL},
                                           Failure{Raise::CONFLICTING_ID, EINVAL},
                                           Failure{Raise::BUDGET_OUT_OF_RAM, ENOMEM},
                                           Failure{Raise::BUDGET_OUT_OF_CAPS, ENOMEM}));

TEST_F(Buffer_session, a_refused_upgrade_raised_by_the_upgrade_itself_is_ENOMEM)
{
	// Here the exception comes out of the upgrade and not out of the allocation. No preparation is
	// needed, since a fresh session has 1 MiB of quota and must upgrade for its first chunk.
	Test_gpu::inject(Op::UPGRADE, 1, Raise::BUDGET_OUT_OF_RAM, backend().main_connection());
	zil_i915_gem_create arg{4096, 0, 0};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CREATE, &arg), -1);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_NE(create(4096), 0u);
}

TEST_F(Buffer_session, teardown_releases_every_buffer_and_closes_the_session)
{
	std::uint32_t const handle = create(4096);
	map(handle);
	create(17 * MiB);
	// Kept as a number because main_session() looks up the current backend's connection, which is
	// a different one after the second zil_init.
	std::uint64_t const old_session = main_session().id;

	Capture capture;
	// Replaces the backend object while two buffers are still open, one of them mapped, in chunks
	// of 16 and 17 MiB. The old object has to release them without any close from the caller.
	zil_init();
	/* the chunks stay registered until the end: their registry says so */
	EXPECT_EQ(texts(capture.take()),
	          std::vector<std::string>{"ID space not empty at destruction time"});
	for (Test_gpu::Session const &s : Test_gpu::sessions())
		EXPECT_NE(s.id, old_session);
	// If anything of the old session were still charged, the used budget would be larger than the
	// quota of the new session alone.
	EXPECT_EQ(Test_gpu::budget().ram_used, main_session().ram_quota)
	        << "the old session's quota went back to the budget";
}
