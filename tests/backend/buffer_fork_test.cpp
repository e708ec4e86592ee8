/*
 * Buffers across fork: parent and child create, fill and execute at the same
 * time, and each side's buffers hold its own words only (a child places its
 * buffers in chunks of its own, never in the memory it shares with the
 * parent); a buffer the child inherited stays memory shared with the parent.
 */
#include <cstring>

#include "context_fixture.h"
#include "fork_child.h"

using namespace Zil::Test;

namespace
{

constexpr unsigned rounds = 12;
constexpr std::uint64_t target_at = 0x400000;
constexpr std::uint64_t code_at = 0x10000;
constexpr std::uint32_t side_of_parent = 0x5A000000;
constexpr std::uint32_t side_of_child = 0xC3000000;

std::uint32_t word_of(std::uint32_t side, unsigned round, std::size_t i)
{
	return side | std::uint32_t(round) << 16 | std::uint32_t(i & 0xFFFF);
}

} // namespace

class Buffer_fork : public Context_in_use
{
protected:
	struct Filled {
		std::uint32_t handle;
		std::size_t words;
		unsigned round;
		bool by_gpu;
	};

	void SetUp() override
	{
#ifdef ZIL_CHILD_UNDER_TSAN
		GTEST_SKIP() << "ThreadSanitizer ends a forked child that starts a thread";
#endif
		Context_in_use::SetUp();
	}

	std::uint32_t *words(std::uint32_t handle) { return static_cast<std::uint32_t *>(map(handle)); }

	/* Whether every word of the buffer is the one its side put there. */
	bool holds(Filled const &f, std::uint32_t side)
	{
		std::uint32_t const *at = words(f.handle);
		for (std::size_t i = 0; at && i < f.words; i++) {
			std::uint32_t const want = f.by_gpu ? side | f.round : word_of(side, f.round, i);
			if (at[i] != want) {
				ADD_FAILURE() << "handle " << f.handle << " word " << i << ": "
				              << std::hex << at[i] << " instead of " << want;
				return false;
			}
		}
		return at != nullptr;
	}

	/*
	 * One side's work: each round a buffer filled word by word through
	 * its CPU mapping and one filled by the GPU in the side's context,
	 * all kept alive; after each round (when both sides are through it)
	 * every word of every buffer so far is checked.
	 */
	bool work(std::uint32_t ctx_id, std::uint32_t side, Fork_child &peer)
	{
		std::vector<Filled> filled;
		for (unsigned round = 0; round < rounds; round++) {
			std::size_t const bytes = 4096u << (round % 4);
			Filled cpu{create(bytes), bytes / 4, round, false};
			std::uint32_t *at = cpu.handle ? words(cpu.handle) : nullptr;
			if (!at) {
				ADD_FAILURE() << "map " << side;
				return false;
			}
			for (std::size_t i = 0; i < cpu.words; i++)
				at[i] = word_of(side, round, i);
			filled.push_back(cpu);

			/* the buffers so far stay mapped: new addresses each round */
			std::uint64_t const target = target_at + round * 0x100000;
			std::uint64_t const batch = code_at + round * 0x1000;
			Filled gpu{create(64 * 64 * 4), 64 * 64, round, true};
			std::uint32_t const code =
			        batch_buffer(Batch().fill(target, 64 * 4, 64, 64, side | round).end());
			if (!gpu.handle || !code ||
			    execute(ctx_id, {{gpu.handle, target}, {code, batch}}) != 0) {
				ADD_FAILURE() << "execute " << side << " errno " << errno;
				return false;
			}
			filled.push_back(gpu);

			if (!peer.barrier()) {
				ADD_FAILURE() << "barrier " << side;
				return false;
			}
			for (Filled const &f : filled)
				if (!holds(f, side))
					return false;
			if (!peer.barrier())
				return false;
		}
		for (Filled const &f : filled)
			if (close(f.handle) != 0)
				return false;
		return true;
	}
};

TEST_F(Buffer_fork, parent_and_child_creating_filling_and_executing_at_once_keep_their_own_words)
{
	/* some buffers before the fork, so that both sides start with room
	 * left in the chunk they share */
	std::uint32_t const before = create(4096);
	ASSERT_NE(words(before), nullptr);

	Fork_child child([&] {
		std::uint32_t const own = context_create();
		return own != 0 && work(own, side_of_child, child) && !HasFailure();
	});
	ASSERT_TRUE(child.started());
	EXPECT_TRUE(work(ctx, side_of_parent, child));
	EXPECT_EQ(child.result(), 0) << "the child's words";
}

TEST_F(Buffer_fork, a_buffer_the_child_inherited_is_memory_shared_with_the_parent)
{
	std::uint32_t const shared = create(4096);
	std::uint32_t *const at = words(shared);
	ASSERT_NE(at, nullptr);
	at[0] = 0x1111;

	Fork_child child([&] {
		std::uint32_t *const inherited = words(shared);
		if (!inherited || inherited[0] != 0x1111)
			return false;
		inherited[1] = 0xC0FFEE;
		/* the child's own new buffer is not in that memory */
		std::uint32_t const own = create(4096);
		std::uint32_t *const fresh = own ? words(own) : nullptr;
		return fresh && fresh[0] == 0 && fresh[1] == 0 && close(own) == 0 &&
		       close(shared) == 0;
	});
	ASSERT_TRUE(child.started());
	ASSERT_EQ(child.result(), 0);
	EXPECT_EQ(at[1], 0xC0FFEEu) << "the child wrote the parent's buffer";

	/* the child's close of its inherited buffer left the parent's alone */
	EXPECT_EQ(at[0], 0x1111u);
	EXPECT_EQ(close(shared), 0);
}
