/*
 * Buffers from many threads for a while: every buffer reads back what its
 * thread wrote until it is closed, and nothing is left afterwards.
 */
#include "soak_fixture.h"

using namespace Zil::Soak;

class Buffer_soak : public Soak_test
{
};

TEST_F(Buffer_soak, threads_create_map_write_verify_and_close_buffers)
{
	std::uint64_t const buffers_before = backend().buffer_count();
	Crew crew;
	crew.add<Buffer_worker>(8);
	double const ran = crew.run([](double elapsed) { return elapsed >= seconds(); });
	crew.finish();

	EXPECT_EQ(crew.tally.failed.load(), 0u) << failures(crew.tally);
	EXPECT_EQ(crew.tally.wrong.load(), 0u) << failures(crew.tally);
	EXPECT_GT(crew.tally.dwords_checked.load(), 0u);
	EXPECT_EQ(backend().buffer_count(), buffers_before);
	auto const captured = log.take();
	EXPECT_TRUE(captured.empty()) << lines(captured);
	report("buffers", figures(crew, ran));
}
