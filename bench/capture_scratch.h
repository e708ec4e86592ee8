// Capturing into a scratch directory for as long as the object lives; the
// directory goes with it.
#ifndef ZIL_BENCH_CAPTURE_SCRATCH_H
#define ZIL_BENCH_CAPTURE_SCRATCH_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/capture/capture.h"
#include "host/testing/test_gpu.h"

namespace Zil::Bench
{

class Capture_scratch
{
	std::string _dir;

public:
	Capture_scratch()
	{
		char const *tmp = std::getenv("TMPDIR");
		std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zil-bench-XXXXXX";
		if (::mkdtemp(pattern.data()))
			_dir = pattern;
		Orvane::Host::Capture::configure({_dir});
	}

	~Capture_scratch()
	{
		Orvane::Host::Test_gpu::wait_idle();
		Orvane::Host::Capture::configure({});
		std::error_code ignored;
		std::filesystem::remove_all(_dir, ignored);
	}

	Capture_scratch(Capture_scratch const &) = delete;
	Capture_scratch &operator=(Capture_scratch const &) = delete;

	/* bytes in the capture file so far */
	std::uint64_t bytes() const
	{
		Orvane::Host::Test_gpu::wait_idle();
		std::error_code error;
		auto const size = std::filesystem::file_size(
		        Orvane::Host::Capture::file_in(_dir, std::uint64_t(::getpid())), error);
		return error ? 0 : std::uint64_t(size);
	}
};

} // namespace Zil::Bench

#endif
