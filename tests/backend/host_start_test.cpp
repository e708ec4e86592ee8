/*
 * orvane_host_start: the library started from C, and each reason it cannot
 * start as a negative errno instead of an exception.
 */
#include "backend_fixture.h"
#include "orvane_host.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;

// Starts the library under different settings and checks the returned errno, the log and whether
// Zil::call() gives a backend object. Tests that need a process without a backend run in
// expect_in_fresh_process, where the function returns an empty text for success or says what went
// wrong. The Host_start_again tests begin with the fixture's running backend instead. They show
// that a missing device or an unreadable setting leaves that backend alone, while a budget too
// small for the main session leaves none.
TEST(Host_start, starts_the_backend_so_that_requests_are_served)
{
	expect_in_fresh_process([]() -> std::string {
		Temp_dir root;
		// The root has to be set before the start, whose result can depend on it.
		Orvane::Host::Settings::set_vfs_root(root.path());
		zil_i915_gem_create arg{4096, 0, 0};
		if (request(ZIL_IOCTL_I915_GEM_CREATE, &arg) != -1 || errno != EIO)
			return "a request before the start did not fail with EIO";
		int const result = orvane_host_start();
		if (result != 0)
			return "orvane_host_start returned " + std::to_string(result);
		if (!Zil::call())
			return "no backend object after the start";
		// The same record is sent again. Handle 1 shows that the request refused before the start
		// used up no handle.
		if (request(ZIL_IOCTL_I915_GEM_CREATE, &arg) != 0 || arg.handle != 1)
			return "GEM_CREATE after the start failed";
		return "";
	});
}

TEST(Host_start, without_dev_gpu_returns_ENODEV_with_the_log_line_and_starts_nothing)
{
	expect_in_fresh_process([]() -> std::string {
		Orvane::Host::Test_gpu::set_dev_gpu(false);
		Capture capture;
		int const result = orvane_host_start();
		// The errno comes back negated as the result, so the global errno is not looked at.
		if (result != -ENODEV)
			return "orvane_host_start returned " + std::to_string(result);
		auto const lines = texts(capture.take());
		if (lines != std::vector<std::string>{"'/dev/gpu' not accessible: try configure "
		                                      "'<gpu>' in 'dev' directory of VFS'"})
			return "unexpected log lines";
		if (Zil::call())
			return "a backend object was created";
		return "";
	});
}

class Host_start_again : public Backend_test
{
};

TEST_F(Host_start_again, a_second_start_replaces_the_backend)
{
	std::uint32_t const handle = create(4096);
	EXPECT_EQ(orvane_host_start(), 0);
	ASSERT_NE(Zil::call(), nullptr);
	// The buffer made above is gone with the old backend.
	EXPECT_EQ(backend().buffer_count(), 0u);
	// Numbering goes on across the restart, so the old handle does not come to name the new
	// buffer.
	EXPECT_EQ(create(4096), handle + 1);
}

TEST_F(Host_start_again, without_dev_gpu_returns_ENODEV_and_keeps_the_running_backend)
{
	std::uint32_t const handle = create(4096);
	Orvane::Host::Test_gpu::set_dev_gpu(false);
	Capture capture;
	EXPECT_EQ(orvane_host_start(), -ENODEV);
	EXPECT_EQ(capture.take().size(), 1u);
	ASSERT_NE(Zil::call(), nullptr);
	// The close can succeed only if the backend that made the buffer is still in place.
	EXPECT_EQ(close(handle), 0);
}

TEST_F(Host_start_again, a_budget_that_cannot_pay_the_main_session_returns_ENOMEM_not_an_exception)
{
	Orvane::Host::Test_gpu::set_ram_budget(0);
	// Starting from 0 makes the check for -ENOMEM fail as well if the start raises and assigns
	// nothing.
	int result = 0;
	{
		Capture quiet;
		EXPECT_NO_THROW(result = orvane_host_start());
	}
	EXPECT_EQ(result, -ENOMEM);
	// Unlike the failure with ENODEV, this one comes too late to keep the former backend, so
	// requests now fail with EIO.
	EXPECT_EQ(Zil::call(), nullptr) << "no start is left in place";
	zil_gem_close arg{1, 0};
	errno = 0;
	EXPECT_EQ(request(ZIL_IOCTL_GEM_CLOSE, &arg), -1);
	EXPECT_EQ(errno, EIO);

	// With 8 GiB a further start succeeds, so the failed one left nothing behind that blocks it.
	Orvane::Host::Test_gpu::set_ram_budget(8ull << 30);
	EXPECT_EQ(orvane_host_start(), 0);
	EXPECT_NE(Zil::call(), nullptr);
}

TEST(Host_start, a_setting_that_cannot_be_read_returns_EINVAL_and_zil_init_raises_as_without_a_session)
{
	expect_in_fresh_process([]() -> std::string {
		Temp_dir root;
		::setenv("ORVANE_RAM_BUDGET", "1 G", 1);
		{
			Capture quiet;
			// The blank in "1 G" makes the value unreadable, and reset() says so in one line. The
			// start then refuses with -EINVAL, and the same setting written "1G" works further
			// down.
			Orvane::Host::Settings::reset();
			if (quiet.take().size() != 1)
				return "the setting was not said in one line";
			Orvane::Host::Settings::set_vfs_root(root.path());
			if (orvane_host_start() != -EINVAL)
				return "orvane_host_start did not return -EINVAL";
			if (Zil::call())
				return "a backend object was created";
			bool raised = false;
			// The same condition that orvane_host_start turns into an errno leaves zil_init as an
			// exception. Its type is left open here.
			try {
				zil_init();
			} catch (...) {
				raised = true;
			}
			if (!raised || Zil::call())
				return "zil_init did not raise, or left a backend";
		}
		zil_gem_close arg{1, 0};
		if (request(ZIL_IOCTL_GEM_CLOSE, &arg) != -1 || errno != EIO)
			return "a request did not fail with EIO";
		::setenv("ORVANE_RAM_BUDGET", "1G", 1);
		Orvane::Host::Settings::reset();
		Orvane::Host::Settings::set_vfs_root(root.path());
		if (orvane_host_start() != 0)
			return "the mended setting did not start";
		return "";
	});
}

TEST(Host_start, a_refused_vfs_root_returns_EACCES_with_its_line_and_starts_nothing)
{
	expect_in_fresh_process([]() -> std::string {
		Temp_dir dir;
		std::string const open_dir = dir.path() + "/open";
		// The mode given to mkdir is cut by the umask, so chmod is needed to make the directory
		// writable for everyone.
		if (::mkdir(open_dir.c_str(), 0700) != 0 || ::chmod(open_dir.c_str(), 0777) != 0)
			return "no directory open to all";
		// The root itself does not exist yet; an open parent directory is enough for the refusal.
		Orvane::Host::Settings::set_vfs_root(open_dir + "/vfs");
		Capture capture;
		int const result = orvane_host_start();
		if (result != -EACCES)
			return "orvane_host_start returned " + std::to_string(result);
		auto const lines = texts(capture.take());
		if (lines.size() != 1 || lines[0].find("refused") == std::string::npos)
			return "not one line of the refusal";
		if (Zil::call())
			return "a backend object was created";
		return "";
	});
}

TEST_F(Host_start_again, a_setting_that_cannot_be_read_keeps_the_running_backend)
{
	std::uint32_t const handle = create(4096);
	::setenv("ORVANE_DEV_GPU", "of", 1);
	{
		Capture quiet;
		Orvane::Host::Settings::reset();
		// The root is set again after reset(), so the unreadable variable is the one thing wrong
		// with this start.
		Orvane::Host::Settings::set_vfs_root(vfs_root.path());
		EXPECT_EQ(orvane_host_start(), -EINVAL);
	}
	::unsetenv("ORVANE_DEV_GPU");
	ASSERT_NE(Zil::call(), nullptr);
	// A buffer from before the failed start can still be closed, so its backend was not replaced.
	EXPECT_EQ(close(handle), 0);
}
