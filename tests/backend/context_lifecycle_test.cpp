/*
 * Contexts come and go: their ids, their sessions, creation without the
 * GPU node, destruction of ids that name none, and what a destroyed context
 * leaves behind.
 */
#include <algorithm>

#include "context_fixture.h"

using namespace Zil::Test;
using Gpu::Op;
using Orvane::Host::Test_log::Capture;
namespace Test_gpu = Orvane::Host::Test_gpu;

// Drives context creation and destruction through the request interface and compares the ids,
// errno values and log lines with the sessions that the simulated GPU lists. The fixture's
// context_create() notes the newest session under each new id, and session_of() and
// session_alive() look it up again later. Some tests make the node, an unmap or the capability
// budget fail first, then check what is left over. Others call zil_init() to replace the backend
// while contexts and mapped buffers still exist.
class Context_lifecycle : public Context_test
{
};

TEST_F(Context_lifecycle, ids_start_at_one_and_the_search_for_a_free_id_starts_at_the_last_one)
{
	EXPECT_EQ(context_create(), 1u);
	EXPECT_EQ(context_create(), 2u);

	EXPECT_EQ(context_destroy(2), 0);
	EXPECT_EQ(context_create(), 2u) << "the last id handed out is free again";

	// Id 1 is free from here on, yet the next creation does not go back to it: the last id handed
	// out is 2, so the search moves up to 3.
	EXPECT_EQ(context_destroy(1), 0);
	EXPECT_EQ(context_create(), 3u) << "the search starts at 2, which is in use";
}

TEST_F(Context_lifecycle, each_context_is_a_session_of_its_own_that_ends_with_it)
{
	std::size_t const before = Test_gpu::sessions().size();
	std::uint32_t const a = context_create(), b = context_create();
	EXPECT_EQ(Test_gpu::sessions().size(), before + 2);

	Session const sa = session_of(a), sb = session_of(b);
	EXPECT_NE(sa.id, sb.id);
	EXPECT_GE(sa.fd, 0) << "opened through /dev/gpu";
	EXPECT_NE(sa.fd, sb.fd);
	EXPECT_NE(sa.id, main_session().id);

	EXPECT_EQ(context_destroy(a), 0);
	EXPECT_FALSE(session_alive(a));
	EXPECT_TRUE(session_alive(b));
	EXPECT_EQ(Test_gpu::sessions().size(), before + 1);
}

TEST_F(Context_lifecycle, destroying_an_id_that_names_no_context_succeeds_and_changes_nothing)
{
	std::uint32_t const ctx = context_create();
	std::size_t const before = Test_gpu::sessions().size();
	// The live context has id 1, so 2 is the id that would come next, and 0 is what the fixture
	// uses for a failed creation.
	for (std::uint32_t id : {0u, 2u, 77u, 0xFFFFFFFFu}) {
		EXPECT_EQ(context_destroy(id), 0) << id;
		EXPECT_EQ(Test_gpu::sessions().size(), before) << id;
	}
	EXPECT_TRUE(session_alive(ctx));
}

TEST_F(Context_lifecycle, without_the_gpu_node_creation_fails_with_its_error_line)
{
	Test_gpu::set_dev_gpu(false);
	std::size_t const before = Test_gpu::sessions().size();
	Capture log;
	// Both fields start with a recognisable pattern, so any write to the record by the failing
	// request would show below.
	zil_i915_gem_context_create arg{0xAAAAAAAA, 0xBBBBBBBB};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg), -1);
	EXPECT_NE(errno, 0);
	// Clients commonly repeat an ioctl that ends with EINTR or EAGAIN, so either value would have
	// them retry a creation that cannot succeed.
	EXPECT_NE(errno, EINTR);
	EXPECT_NE(errno, EAGAIN);
	EXPECT_EQ(arg.ctx_id, 0xAAAAAAAAu);
	EXPECT_EQ(arg.pad, 0xBBBBBBBBu);
	EXPECT_EQ(texts(log.take()),
	          std::vector<std::string>{
	                  "Failed to open '/dev/gpu': try configure '<gpu>' in 'dev' "
	                  "directory of VFS'"});
	EXPECT_EQ(Test_gpu::sessions().size(), before);
}

TEST_F(Context_lifecycle, a_node_without_a_session_fails_with_its_inode_and_closes_the_node)
{
	// Here the node itself opens, but the lookup of its session finds nothing, so the failure
	// comes one step later than with a missing node and has to undo the open.
	Test_gpu::set_node_sessions_found(false);
	std::size_t const before = Test_gpu::sessions().size();
	Capture log;
	zil_i915_gem_context_create arg{0xAAAAAAAA, 0};
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg), -1);
	EXPECT_EQ(errno, ENODEV);
	EXPECT_EQ(arg.ctx_id, 0xAAAAAAAAu);
	std::vector<std::string> const lines = texts(log.take());
	ASSERT_EQ(lines.size(), 1u);
	std::string const prefix = "Could not find GPU session for id: ";
	ASSERT_EQ(lines[0].substr(0, prefix.size()), prefix) << lines[0];
	// The inode number differs from run to run, so only its form is checked: not empty, and digits
	// throughout.
	std::string const inode = lines[0].substr(prefix.size());
	EXPECT_FALSE(inode.empty());
	EXPECT_EQ(inode.find_first_not_of("0123456789"), std::string::npos) << "decimal";
	EXPECT_EQ(Test_gpu::sessions().size(), before) << "the node's session ended with it";

	/* the registry handed out nothing: the first context is still 1 */
	Test_gpu::set_node_sessions_found(true);
	EXPECT_EQ(context_create(), 1u);
}

TEST_F(Context_lifecycle, creation_writes_only_the_id)
{
	// The pad starts nonzero so that clearing or overwriting the whole record would be noticed.
	zil_i915_gem_context_create arg{0, 0x5A5A5A5A};
	ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg), 0);
	EXPECT_EQ(arg.ctx_id, 1u);
	EXPECT_EQ(arg.pad, 0x5A5A5A5Au);
}

TEST_F(Context_lifecycle, a_destroyed_context_is_gone_for_executions_but_its_buffers_stay)
{
	std::uint32_t const ctx = context_create();
	std::uint32_t const target = create(4096);
	std::uint32_t const batch = batch_buffer(Batch().store(0x10000, 1).end());
	ASSERT_EQ(execute(ctx, {{target, 0x10000}, {batch, 0x20000}}), 0);

	EXPECT_EQ(context_destroy(ctx), 0);
	EXPECT_EQ(execute(ctx, {{target, 0x10000}, {batch, 0x20000}}), -1);
	EXPECT_EQ(errno, EINVAL);

	/* the buffers work in a new context, at the same addresses */
	std::uint32_t const other = context_create();
	// The batch now stores 2 instead of 1, so the value read back must come from the new context
	// and cannot be left from the first execution.
	write_batch(batch, Batch().store(0x10000, 2).end());
	ASSERT_EQ(execute(other, {{target, 0x10000}, {batch, 0x20000}}), 0);
	EXPECT_EQ(dword(target, 0), 2u);
	EXPECT_EQ(close(target), 0);
	EXPECT_EQ(close(batch), 0);
}

TEST_F(Context_lifecycle, a_new_backend_object_closes_the_contexts_and_counts_from_one_again)
{
	std::uint32_t const ctx = context_create();
	std::uint32_t const target = create(4096);
	std::uint32_t const batch = batch_buffer(Batch().store(0x10000, 1).end());
	ASSERT_EQ(execute(ctx, {{target, 0x10000}, {batch, 0x20000}}), 0);
	// A second context that has executed nothing, so the teardown meets one with mapped buffers
	// and one without.
	context_create();

	Capture log;
	// Replaces the backend while both contexts are still open. The loop below accepts no log line
	// at all, but any line that does appear must be this one.
	zil_init();
	/* the chunk registry keeps its chunks to the end; nothing else is left */
	for (std::string const &line : texts(log.take()))
		EXPECT_EQ(line, "ID space not empty at destruction time");
	EXPECT_EQ(Test_gpu::sessions().size(), 1u) << "only the new main session";
	EXPECT_EQ(context_create(), 1u);
}

TEST_F(Context_lifecycle, a_teardown_past_a_failing_unmap_still_ends_every_context)
{
	std::uint32_t const a = context_create(), b = context_create();
	std::uint32_t const target = create(4096);
	std::uint32_t const batch = batch_buffer(Batch().store(0x10000, 1).end());
	// Both contexts map the same two buffers, so releasing a buffer involves the sessions of a and
	// b alike.
	for (std::uint32_t ctx : {a, b})
		ASSERT_EQ(execute(ctx, {{target, 0x10000}, {batch, 0x20000}}), 0);
	/* the first unmap of a's session fails with an error that the release
	 * of a buffer does not absorb: a keeps records of a buffer that goes */
	Test_gpu::inject_node(Op::UNMAP_GPU, 1, Gpu::Raise::MAPPING_VRAM_FAILED,
	                      session_of(a).fd);

	Capture log;
	// The failed unmap in a's session must not stop the teardown early, or sessions would remain
	// beside the new main one.
	zil_init();
	for (std::string const &line : texts(log.take()))
		EXPECT_EQ(line, "ID space not empty at destruction time");
	EXPECT_EQ(Test_gpu::sessions().size(), 1u) << "only the new main session";
}

TEST_F(Context_lifecycle, the_capability_budget_pays_for_32_per_context_and_one_past_it_fails_with_enomem)
{
	constexpr unsigned contexts = 3;
	// Read before any context exists, so what the main session already uses is left out of the
	// allowance: three contexts get exactly 96 capabilities on top.
	std::uint64_t const used = Orvane::Host::Test_gpu::budget().caps_used;
	Orvane::Host::Settings::set_cap_budget(used + contexts * 32);
	std::vector<std::uint32_t> made;
	for (unsigned i = 0; i < contexts; i++)
		made.push_back(context_create());
	EXPECT_EQ(std::count(made.begin(), made.end(), 0u), 0);

	std::size_t const sessions = Orvane::Host::Test_gpu::sessions().size();
	zil_i915_gem_context_create arg{};
	errno = 0;
	// Sent directly because context_create() would record a test failure when the creation fails,
	// which is the expected result here.
	EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &arg), -1);
	EXPECT_EQ(errno, ENOMEM);
	EXPECT_EQ(Orvane::Host::Test_gpu::sessions().size(), sessions) << "nothing of it stays";

	// Freeing one context brings the use back to 64 of the 96, just enough for one more.
	EXPECT_EQ(context_destroy(made.back()), 0);
	EXPECT_NE(context_create(), 0u) << "its 32 came back with it";
}
