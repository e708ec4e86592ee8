#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "host/base/settings.h"

namespace Settings = Orvane::Host::Settings;

namespace
{

/* Restores the environment variables and the settings after each test. */
struct Settings_test : testing::Test {
	char const *names[5] = {"ORVANE_VFS_ROOT", "ORVANE_DEV_GPU", "ORVANE_RAM_BUDGET",
	                        "ORVANE_SYSCTL", "TMPDIR"};
	std::string saved[5];
	bool present[5] = {};

	void SetUp() override
	{
		for (int i = 0; i < 5; i++) {
			char const *v = std::getenv(names[i]);
			present[i] = v != nullptr;
			saved[i] = v ? v : "";
			::unsetenv(names[i]);
		}
	}

	void TearDown() override
	{
		for (int i = 0; i < 5; i++) {
			if (present[i])
				::setenv(names[i], saved[i].c_str(), 1);
			else
				::unsetenv(names[i]);
		}
		Settings::reset();
	}
};

} // namespace

TEST_F(Settings_test, defaults_without_environment)
{
	Settings::reset();
	EXPECT_EQ(Settings::vfs_root(), "/tmp/orvane-vfs-" + std::to_string(::getuid()));
	EXPECT_TRUE(Settings::dev_gpu());
	EXPECT_EQ(Settings::ram_budget(), 8ULL << 30);
	EXPECT_EQ(Settings::sysctl(), "");
}

TEST_F(Settings_test, values_come_from_the_environment)
{
	::setenv("TMPDIR", "/var/tmp/", 1);
	::setenv("ORVANE_DEV_GPU", "0", 1);
	::setenv("ORVANE_RAM_BUDGET", "12345", 1);
	::setenv("ORVANE_SYSCTL", "hw.kiv.0.busid=pci:0000:00:02.0", 1);
	Settings::reset();
	EXPECT_EQ(Settings::vfs_root(), "/var/tmp/orvane-vfs-" + std::to_string(::getuid()));
	EXPECT_FALSE(Settings::dev_gpu());
	EXPECT_EQ(Settings::ram_budget(), 12345u);
	EXPECT_EQ(Settings::sysctl(), "hw.kiv.0.busid=pci:0000:00:02.0");

	::setenv("ORVANE_VFS_ROOT", "/somewhere/else", 1);
	::setenv("ORVANE_DEV_GPU", "1", 1);
	Settings::reset();
	EXPECT_EQ(Settings::vfs_root(), "/somewhere/else");
	EXPECT_TRUE(Settings::dev_gpu());
}

TEST_F(Settings_test, malformed_budget_keeps_the_default)
{
	for (char const *text : {"", "12k", "-5", "99999999999999999999999"}) {
		::setenv("ORVANE_RAM_BUDGET", text, 1);
		Settings::reset();
		EXPECT_EQ(Settings::ram_budget(), 8ULL << 30) << text;
	}
}

TEST_F(Settings_test, setters_replace_values_until_reset)
{
	Settings::reset();
	Settings::set_vfs_root("/x");
	Settings::set_dev_gpu(false);
	Settings::set_ram_budget(4096);
	Settings::set_sysctl("a=1");
	EXPECT_EQ(Settings::vfs_root(), "/x");
	EXPECT_FALSE(Settings::dev_gpu());
	EXPECT_EQ(Settings::ram_budget(), 4096u);
	EXPECT_EQ(Settings::sysctl(), "a=1");
	Settings::reset();
	EXPECT_TRUE(Settings::dev_gpu());
	EXPECT_EQ(Settings::sysctl(), "");
}
