/* Whether a bus id's device supports mode setting, from the system
 * variables of the devices 0 to 9. */
#include <gtest/gtest.h>

#include <string>

#include "host/base/settings.h"
#include "zil_mode.h"

namespace Settings = Orvane::Host::Settings;

namespace
{

// Feeds zilCheckModesettingSupported with made-up system variables and checks its result code: 0
// for support, otherwise a negative errno. Each test sets the variables through the Settings
// double where it needs them, and the fixture clears them afterwards because they outlive a single
// test.
class Modesetting_check : public ::testing::Test
{
protected:
	void TearDown() override { Settings::reset(); }
};

TEST_F(Modesetting_check, reads_the_modesetting_value_of_the_matching_index)
{
	// The bus id selects the index, whose modesetting value then decides. Here 1 and 7 both give
	// 0, while 0 gives -ENOSYS, as does having no match in 0 to 9. A match whose value is missing
	// or not a number gives -EINVAL.
	struct Case {
		char const *variables;
		int expected;
	} const cases[] = {
	        {"hw.kiv.3.busid=pci:0000:00:02.0;hw.kiv.3.modesetting=1", 0},
	        {"hw.kiv.3.busid=pci:0000:00:02.0;hw.kiv.3.modesetting=0", -ENOSYS},
	        {"hw.kiv.0.busid=pci:0000:01:00.0;hw.kiv.0.modesetting=0;"
	         "hw.kiv.9.busid=pci:0000:00:02.0;hw.kiv.9.modesetting=7",
	         0},
	        {"hw.kiv.0.busid=pci:0000:01:00.0;hw.kiv.0.modesetting=1", -ENOSYS},
	        {"", -ENOSYS},
	        {"hw.kiv.10.busid=pci:0000:00:02.0;hw.kiv.10.modesetting=1", -ENOSYS},
	        {"hw.kiv.3.busid=pci:0000:00:02.0", -EINVAL},
	        {"hw.kiv.3.busid=pci:0000:00:02.0;hw.kiv.3.modesetting=on", -EINVAL},
	};
	for (auto const &c : cases) {
		SCOPED_TRACE(c.variables);
		Settings::set_sysctl(c.variables);
		EXPECT_EQ(zilCheckModesettingSupported("pci:0000:00:02.0"), c.expected);
	}
}

TEST_F(Modesetting_check, a_bus_id_that_cannot_be_read_is_invalid)
{
	/* A value longer than the 1024-byte buffer fails with ENOMEM. */
	Settings::set_sysctl("hw.kiv.0.busid=" + std::string(2000, 'x'));
	EXPECT_EQ(zilCheckModesettingSupported("pci:0000:00:02.0"), -EINVAL);
}

TEST_F(Modesetting_check, a_null_bus_id_is_invalid)
{
	EXPECT_EQ(zilCheckModesettingSupported(nullptr), -EINVAL);
}

} // namespace
