/*
 * Shared set-up of the backend tests: a backend object on the host
 * platform with a VFS root of the test's own, and short forms of the
 * requests that most tests make.
 *
 *   class Buffers : public Zil::Test::Backend_test {};
 *   TEST_F(Buffers, ...) { uint32_t h = create(4096); void *p = map(h); ... }
 *
 * expect_in_fresh_process runs a check in a new process of the test
 * program, where no backend object exists yet and the process-wide buffer
 * counter has not moved. Use it from plain TESTs only (the child runs the
 * fixture's SetUp again).
 */
#ifndef ZIL_TEST_BACKEND_FIXTURE_H
#define ZIL_TEST_BACKEND_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "backend/call.h"
#include "host/base/settings.h"
#include "host/testing/test_gpu.h"
#include "host/testing/test_log.h"
#include "zil_backend.h"
#include "zil_i915.h"
#include "zil_ioctl.h"

namespace Zil::Test
{

/* A directory of this process that goes with the object. */
class Temp_dir
{
	std::string _path;

public:
	Temp_dir()
	{
		char const *tmp = std::getenv("TMPDIR");
		std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zil-be-XXXXXX";
		std::vector<char> buf(pattern.begin(), pattern.end());
		buf.push_back('\0');
		if (::mkdtemp(buf.data()))
			_path = buf.data();
	}
	~Temp_dir()
	{
		std::error_code ec;
		if (!_path.empty())
			std::filesystem::remove_all(_path, ec);
	}
	Temp_dir(Temp_dir const &) = delete;
	Temp_dir &operator=(Temp_dir const &) = delete;

	std::string const &path() const { return _path; }
};

inline int request(unsigned long code, void *arg)
{
	return orvane_ioctl(-1, code, arg);
}

/* Log lines captured as plain texts, for compact expectations. */
inline std::vector<std::string> texts(std::vector<Orvane::Host::Test_log::Line> const &lines)
{
	std::vector<std::string> out;
	for (auto const &line : lines)
		out.push_back(line.text);
	return out;
}

class Backend_test : public ::testing::Test
{
protected:
	Temp_dir vfs_root{};

	void SetUp() override
	{
		ASSERT_FALSE(vfs_root.path().empty());
		Orvane::Host::Settings::set_vfs_root(vfs_root.path());
		Orvane::Host::Settings::set_dev_gpu(true);
		Orvane::Host::Test_gpu::reset();
		zil_init();
		ASSERT_NE(Zil::call(), nullptr);
	}

	void TearDown() override
	{
		Orvane::Host::Test_gpu::reset();
		Orvane::Host::Settings::reset();
	}

	Zil::Call &backend() { return *Zil::call(); }

	/* What the host GPU service shows of the main session now. */
	Orvane::Host::Test_gpu::Session main_session()
	{
		return Orvane::Host::Test_gpu::session(backend().main_connection());
	}

	/* A new buffer's handle; 0 (and a test failure) if creation failed. */
	std::uint32_t create(std::uint64_t size)
	{
		zil_i915_gem_create arg{size, 0, 0};
		int const result = request(ZIL_IOCTL_I915_GEM_CREATE, &arg);
		EXPECT_EQ(result, 0) << "GEM_CREATE of " << size << " bytes, errno " << errno;
		return result == 0 ? arg.handle : 0;
	}

	int close(std::uint32_t handle)
	{
		zil_gem_close arg{handle, 0};
		return request(ZIL_IOCTL_GEM_CLOSE, &arg);
	}

	/* The buffer's CPU address; null (and a test failure) if mapping failed. */
	void *map(std::uint32_t handle)
	{
		zil_i915_gem_mmap arg{};
		arg.handle = handle;
		int const result = request(ZIL_IOCTL_I915_GEM_MMAP, &arg);
		EXPECT_EQ(result, 0) << "GEM_MMAP of handle " << handle << ", errno " << errno;
		return result == 0
		               ? reinterpret_cast<void *>(static_cast<std::uintptr_t>(arg.addr_ptr))
		               : nullptr;
	}

	Gpu::Vram_allocation vram_of(std::uint32_t handle)
	{
		Gpu::Vram_allocation vram{};
		EXPECT_TRUE(backend().buffer_vram(handle, vram)) << "handle " << handle;
		return vram;
	}
};

/*
 * Runs check() in a fresh process of this test program; passes when it
 * returns an empty text, else fails with the text.
 */
template <typename FN> void expect_in_fresh_process(FN check)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	        {
		        std::string const problem = check();
		        if (!problem.empty())
			        std::fprintf(stderr, "%s\n", problem.c_str());
		        std::fflush(stderr);
		        std::_Exit(problem.empty() ? 0 : 1);
	        },
	        ::testing::ExitedWithCode(0), "");
}

} // namespace Zil::Test

#endif
