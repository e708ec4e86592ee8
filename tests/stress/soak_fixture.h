/*
 * Set-up of the soak tests: the backend on the host platform with the log
 * captured quietly, a buffer that all contexts share, and what the host
 * shows of live sessions and buffers, to compare before and after a soak.
 */
#ifndef ZIL_TEST_SOAK_FIXTURE_H
#define ZIL_TEST_SOAK_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "backend/backend_fixture.h"
#include "host/testing/test_log.h"
#include "soak_crew.h"

namespace Zil::Soak
{

class Soak_test : public Zil::Test::Backend_test
{
protected:
	Orvane::Host::Test_log::Capture log{};

	void SetUp() override
	{
		Zil::Test::Backend_test::SetUp();
		log.take(); /* the lines of the backend that SetUp replaced */
	}

	/* A mapped buffer of 4 KiB, zeroed. */
	Mapped shared_buffer()
	{
		std::uint32_t const handle = create(4096);
		return {handle, static_cast<std::uint32_t *>(map(handle)), 4096};
	}

	static std::vector<std::uint64_t> session_ids()
	{
		std::vector<std::uint64_t> ids;
		for (auto const &s : Orvane::Host::Test_gpu::sessions())
			ids.push_back(s.id);
		return ids;
	}

	/* The tally's failures and problems, for a failure message. */
	static std::string failures(Tally &tally)
	{
		std::string text = "errnos: " + tally.errno_text();
		for (auto const &problem : tally.problems())
			text += "\n  " + problem;
		return text;
	}

	static std::string lines(std::vector<Orvane::Host::Test_log::Line> const &captured)
	{
		std::string text;
		for (std::size_t i = 0; i < captured.size() && i < 10; i++)
			text += "\n  " + captured[i].text;
		return text;
	}
};

} // namespace Zil::Soak

#endif
