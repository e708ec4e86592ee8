/*
 * A sweep of session faults under load: for each operation of the GPU
 * session and each exception it may raise, every third call raises it
 * while threads create, fill, store, share and close. Every request then
 * either succeeds or fails with a definite errno, nothing is left behind
 * once the faults stop, data written before the sweep is intact, and the
 * same load runs without a failure afterwards.
 */
#include <algorithm>
#include <cstdio>

#include "soak_fixture.h"
#include "support/gpu_seam.h"

using namespace Zil::Soak;
namespace Test_gpu = Orvane::Host::Test_gpu;
using Gpu::Op;
using Gpu::Raise;

namespace
{

using Phase = Zil::Test::Gpu_fault;
using Zil::Test::raise_name;

/* Each operation with the exceptions its contract allows it. */
std::vector<Phase> phases()
{
	return Zil::Test::gpu_faults();
}

/* The load of one phase: every kind of worker. */
void man(Crew &crew)
{
	crew.add<Buffer_worker>(1);
	crew.add<Exec_worker>(2);
	crew.add<Context_churn>(1);
	crew.add<Sharer>(1);
}

/* VRAM chunks are kept once made and the main session's quota only grows,
 * so these operations are called when the backend needs more than ever
 * before: their phases bring ballast that stays until the sweep ends. */
bool needs_growth(Op op)
{
	return op == Op::ALLOC_VRAM || op == Op::UPGRADE;
}

} // namespace

class Fault_sweep : public Soak_test
{
protected:
	/* Data written before the sweep: buffers written by the CPU, and a
	 * frame filled by the GPU in a context that lives through it. */
	struct Kept {
		std::uint32_t handle;
		std::uint32_t *words;
		std::size_t count;
		std::uint32_t value_of_0; /* pattern: value_of_0 + index */
	};
	std::vector<Kept> kept{};
	std::uint32_t keeper_ctx = 0;
	static constexpr std::uint32_t frame_colour = 0x00c0ffee;

	void SetUp() override
	{
		Soak_test::SetUp();
		for (std::uint64_t pages : {1, 3, 16, 64}) {
			std::uint32_t const handle = create(pages * 4096);
			auto *words = static_cast<std::uint32_t *>(map(handle));
			ASSERT_NE(words, nullptr);
			Kept k{handle, words, pages * 1024, handle * 0x01000193u};
			for (std::size_t i = 0; i < k.count; i++)
				words[i] = k.value_of_0 + std::uint32_t(i);
			kept.push_back(k);
		}
		zil_i915_gem_context_create ctx{};
		ASSERT_EQ(Zil::Test::request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &ctx), 0);
		keeper_ctx = ctx.ctx_id;
		std::uint32_t const frame = create(64 * 64 * 4), batch = create(4096);
		Mapped const batch_map{batch, static_cast<std::uint32_t *>(map(batch)), 4096};
		ASSERT_TRUE(batch_map);
		Batch_writer(batch_map).fill(gpu_address(frame), 256, 64, 64, frame_colour).end();
		Tally tally;
		ASSERT_TRUE(Client(tally).execute(keeper_ctx, {frame, batch}));
		kept.push_back({frame, static_cast<std::uint32_t *>(map(frame)), 64 * 64, 0});
	}

	/* Whether every kept buffer holds what was written before. */
	std::string kept_damage()
	{
		for (Kept const &k : kept)
			for (std::size_t i = 0; i < k.count; i++) {
				std::uint32_t const expected =
				        k.value_of_0 ? k.value_of_0 + std::uint32_t(i)
				                     : frame_colour;
				if (k.words[i] != expected)
					return "buffer " + std::to_string(k.handle) + " dword " +
					       std::to_string(i) + " changed";
			}
		return {};
	}
};

TEST_F(Fault_sweep, every_request_succeeds_or_fails_definitely_and_nothing_is_left_behind)
{
	constexpr unsigned every = 3;
	constexpr std::uint64_t most_faults_per_phase = 500;
	Mapped const shared = shared_buffer();
	ASSERT_TRUE(shared);
	std::uint64_t const buffers_before = backend().buffer_count();
	std::vector<std::uint64_t> const sessions_before = session_ids();
	std::vector<Phase> const sweep = phases();
	std::vector<Mapped> ballast;
	double const slice = std::max(seconds() / double(sweep.size()), 0.05);

	std::uint64_t faults = 0, requests = 0, failed = 0, checked = 0;
	std::size_t threads = 0;
	double ran = 0;
	for (Phase const &phase : sweep) {
		std::string const name =
		        std::string(Gpu::op_name(phase.op)) + " raising " + raise_name(phase.what);
		std::uint64_t const raised_before = Test_gpu::injections_raised();
		auto raised = [&] { return Test_gpu::injections_raised() - raised_before; };
		Crew crew(shared);
		man(crew);
		if (needs_growth(phase.op))
			crew.adopt(std::make_unique<Ballast_worker>(crew.tally, ballast, 64,
			                                            [&] { return raised() >= 3; }));
		Test_gpu::inject_every(phase.op, every, phase.what);
		ran += crew.run([&](double elapsed) {
			return (elapsed >= slice && raised() > 0) ||
			       raised() >= most_faults_per_phase || elapsed >= 10 * slice + 2;
		});
		std::uint64_t const phase_faults = raised();
		Test_gpu::reset();
		crew.finish();
		log.take();

		EXPECT_EQ(crew.tally.indefinite.load(), 0u) << name << ": " << failures(crew.tally);
		EXPECT_EQ(crew.tally.wrong.load(), 0u) << name << ": " << failures(crew.tally);
		EXPECT_EQ(backend().buffer_count(), buffers_before + ballast.size()) << name;
		EXPECT_EQ(session_ids(), sessions_before) << name;
		EXPECT_EQ(kept_damage(), "") << name;
		EXPECT_GT(phase_faults, 0u) << name << ": the load never made the call";
		std::printf("[ soak ]   %-32s %5llu faults, %6llu requests, failed: %s\n",
		            name.c_str(), static_cast<unsigned long long>(phase_faults),
		            static_cast<unsigned long long>(crew.tally.requests.load()),
		            crew.tally.errno_text().c_str());
		faults += phase_faults;
		requests += crew.tally.requests;
		failed += crew.tally.failed;
		checked += crew.tally.dwords_checked;
		threads = std::max(threads, crew.threads());
	}
	Tally ballast_tally;
	Ballast_worker::release_all(ballast_tally, ballast);
	EXPECT_EQ(ballast_tally.failed.load(), 0u) << failures(ballast_tally);
	EXPECT_EQ(ballast_tally.wrong.load(), 0u) << failures(ballast_tally);

	/* the same load without faults */
	Crew after(shared);
	man(after);
	double const after_ran = after.run([&](double elapsed) { return elapsed >= slice; });
	after.finish();
	EXPECT_EQ(after.tally.failed.load(), 0u) << failures(after.tally);
	EXPECT_EQ(after.tally.wrong.load(), 0u) << failures(after.tally);
	EXPECT_GT(after.tally.dwords_checked.load(), 0u);
	EXPECT_EQ(backend().buffer_count(), buffers_before);
	EXPECT_EQ(session_ids(), sessions_before);
	EXPECT_EQ(kept_damage(), "");

	std::size_t kept_dwords = 0;
	for (Kept const &k : kept)
		kept_dwords += k.count;
	char text[300];
	std::snprintf(text, sizeof(text),
	              "%zu phases with every %u calls of the operation one raising, up to %zu "
	              "threads, %llu requests in "
	              "%.1f s (%.0f/s), %llu faults injected, %llu requests failed definitely, "
	              "%.1f MB checked, %zu kept dwords intact; afterwards %s",
	              sweep.size(), every, threads, static_cast<unsigned long long>(requests), ran,
	              ran > 0 ? double(requests) / ran : 0.0,
	              static_cast<unsigned long long>(faults),
	              static_cast<unsigned long long>(failed), double(checked) * 4 / 1e6,
	              kept_dwords, figures(after, after_ran).c_str());
	report("fault sweep", text);
	EXPECT_EQ(close(shared.handle), 0);
}
