/*
 * Execution from many threads for a while: fills and stores in contexts of
 * their own come out whole, pixel by pixel and marker by marker, while
 * other threads create and destroy contexts and share buffers through
 * PRIME; afterwards no buffer, context or session is left.
 */
#include "soak_fixture.h"

using namespace Zil::Soak;

class Exec_soak : public Soak_test
{
};

TEST_F(Exec_soak, fills_and_stores_hold_while_contexts_come_and_go_and_buffers_are_shared)
{
	Mapped const shared = shared_buffer();
	ASSERT_TRUE(shared);
	std::uint64_t const buffers_before = backend().buffer_count();
	std::vector<std::uint64_t> const sessions_before = session_ids();

	Crew crew(shared);
	crew.add<Exec_worker>(3);
	crew.add<Context_churn>(2);
	crew.add<Sharer>(1);
	double const ran = crew.run([](double elapsed) { return elapsed >= seconds(); });
	crew.finish();

	EXPECT_EQ(crew.tally.failed.load(), 0u) << failures(crew.tally);
	EXPECT_EQ(crew.tally.wrong.load(), 0u) << failures(crew.tally);
	/* at least a frame and its markers per executing thread */
	EXPECT_GE(crew.tally.dwords_checked.load(), 3u * Exec_worker::width * Exec_worker::height);
	EXPECT_EQ(backend().buffer_count(), buffers_before);
	EXPECT_EQ(session_ids(), sessions_before);
	auto const captured = log.take();
	EXPECT_TRUE(captured.empty()) << lines(captured);
	report("execution", figures(crew, ran));
	EXPECT_EQ(close(shared.handle), 0);
}
