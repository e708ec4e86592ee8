/*
 * GETPARAM and GET_APERTURE answer from fixed values and from the main
 * session's information block: the whole parameter table for the default
 * device profile and for a second one, the parameters without a row, and
 * the two that fail after writing their answer.
 */
#include <climits>
#include <functional>

#include "context_fixture.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;
namespace Test_gpu = Orvane::Host::Test_gpu;

namespace
{

/* A device unlike the default one in every field that GETPARAM reads. */
Gpu::Info second_profile()
{
	// Beginning with the default profile keeps the fields that are not set below, such as the
	// topology, at usable values.
	Gpu::Info info = Test_gpu::default_profile();
	info.chip_id = 0xA7A0;
	info.revision = 4;
	info.aperture_size = 0x200000000ull; /* 8 GiB */
	info.slice_mask = 0x3;
	info.subslice_mask = 0xF0F;
	info.eu_total = 160;
	info.subslice_total = 20;
	info.clock_frequency = 38400000;
	return info;
}

// One parameter number with a function that works out the expected answer from a block, so that
// one table serves both profiles.
struct Row {
	std::int32_t param;
	std::function<std::int32_t(Gpu::Info const &)> answer;
};

// Ignores the block and gives back v. Taking the block lets the rows with a fixed answer look like
// those that read a field.
std::int32_t fixed(Gpu::Info const &, std::int32_t v)
{
	return v;
}

// These are the parameters that succeed. With the second profile, for example, 33 must answer 20
// and 34 must answer 160, while 9 answers 1 for either profile. Parameter 58 has no row because it
// fails after writing, and a test of its own covers it.
std::vector<Row> const table = {
        {4, [](Gpu::Info const &i) { return std::int32_t(i.chip_id); }},
        {9, [](Gpu::Info const &i) { return fixed(i, 1); }},
        {10, [](Gpu::Info const &i) { return fixed(i, 0); }},
        {11, [](Gpu::Info const &i) { return fixed(i, 0); }},
        {12, [](Gpu::Info const &i) { return fixed(i, 1); }},
        {15, [](Gpu::Info const &i) { return fixed(i, 1); }},
        {17, [](Gpu::Info const &i) { return fixed(i, 1); }},
        {19, [](Gpu::Info const &i) { return fixed(i, 0); }},
        {22, [](Gpu::Info const &i) { return fixed(i, 0); }},
        {32, [](Gpu::Info const &i) { return std::int32_t(i.revision); }},
        {33, [](Gpu::Info const &i) { return std::int32_t(i.subslice_total); }},
        {34, [](Gpu::Info const &i) { return std::int32_t(i.eu_total); }},
        {36, [](Gpu::Info const &i) { return fixed(i, 0); }},
        {40, [](Gpu::Info const &i) { return fixed(i, 0); }},
        {46, [](Gpu::Info const &i) { return std::int32_t(i.slice_mask); }},
        {47, [](Gpu::Info const &i) { return std::int32_t(i.subslice_mask); }},
        {50, [](Gpu::Info const &i) { return fixed(i, 1); }},
        {51, [](Gpu::Info const &i) { return std::int32_t(i.clock_frequency); }},
        {54, [](Gpu::Info const &i) { return fixed(i, 0); }},
        {56, [](Gpu::Info const &i) { return fixed(i, 0); }},
};

// Passes the address of value as an integer, as the record wants it. Callers set value to -77
// beforehand, which no row expects, to see whether anything was written.
int getparam(std::int32_t param, std::int32_t &value)
{
	zil_i915_getparam gp{};
	gp.param = param;
	gp.value = reinterpret_cast<std::uintptr_t>(&value);
	return request(ZIL_IOCTL_I915_GETPARAM, &gp);
}

} // namespace

// Runs each of its tests with the default profile (false) and with the second one (true).
class Params_device : public Context_test, public ::testing::WithParamInterface<bool>
{
protected:
	Gpu::Info profile{};

	void SetUp() override
	{
		// The base class has to set up first. The new profile is then put in place before
		// zil_init(), since a main session that is already running would keep the first block.
		Context_test::SetUp();
		if (GetParam()) {
			Test_gpu::set_profile(second_profile());
			zil_init(); /* a new main session with the second block */
		}
		profile = Test_gpu::profile();
	}
};

// Gives the two runs readable names in place of the default index.
INSTANTIATE_TEST_SUITE_P(Profiles, Params_device, ::testing::Values(false, true),
                         [](auto const &info) { return info.param ? "second" : "default"; });

TEST_P(Params_device, every_row_of_the_table_answers_from_the_block_or_its_fixed_value)
{
	// Makes sure that the switch of profiles took effect before the table is compared with it.
	EXPECT_EQ(profile.chip_id, GetParam() ? 0xA7A0 : 0x9A49);
	for (Row const &row : table) {
		// A capture for each row ties a stray log line to the parameter that caused it.
		Capture log;
		std::int32_t value = -77;
		EXPECT_EQ(getparam(row.param, value), 0) << row.param;
		EXPECT_EQ(value, row.answer(profile)) << row.param;
		EXPECT_TRUE(log.take().empty()) << row.param;
	}
}

TEST_P(Params_device, parameters_without_a_row_fail_with_their_line_and_write_nothing)
{
	// The gaps between the rows of the table, then values beyond it and the extremes of the type.
	// 23 to 31 are added by the loop below, and 58 is left out because it does write an answer.
	std::vector<std::int32_t> missing = {0,  1,  2,  3,  5,  6,    7,  8,       13,     14, 16,
	                                     18, 20, 21, 35, 37, 38,   39, 41,      45,     48, 49,
	                                     52, 53, 55, 57, 59, 1000, -1, INT_MIN, INT_MAX};
	for (std::int32_t p = 23; p <= 31; p++)
		missing.push_back(p);
	for (std::int32_t param : missing) {
		Capture log;
		std::int32_t value = -77;
		EXPECT_EQ(getparam(param, value), -1) << param;
		EXPECT_EQ(errno, EINVAL) << param;
		EXPECT_EQ(value, -77) << param;
		char hex[16];
		// The parameter is printed as unsigned, so -1 is expected as 0xffffffff and INT_MIN as
		// 0x80000000. The longest text takes 11 bytes with its null.
		std::snprintf(hex, sizeof(hex), "0x%x", unsigned(param));
		EXPECT_EQ(texts(log.take()),
		          std::vector<std::string>{std::string("Unhandled device param:") + hex})
		        << param;
	}
}

TEST_P(Params_device, protected_content_status_writes_0_and_fails_with_enodev)
{
	std::int32_t value = -77;
	EXPECT_EQ(getparam(58, value), -1);
	EXPECT_EQ(errno, ENODEV);
	// The 0 is written although the request fails, so a caller that overlooks the failure reads 0
	// and not its old value.
	EXPECT_EQ(value, 0);
}

TEST_P(Params_device, the_aperture_is_the_blocks_and_each_call_warns_about_its_accounting)
{
	// Two calls show that the warning comes each time and not just once.
	for (int call = 0; call < 2; call++) {
		Capture log;
		zil_i915_gem_get_aperture aperture{1, 2};
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_GET_APERTURE, &aperture), 0);
		EXPECT_EQ(aperture.aper_size, profile.aperture_size);
		// The available size equals the whole aperture. For the second profile both are 8 GiB,
		// which the line gives as 8388608 KB.
		EXPECT_EQ(aperture.aper_available_size, profile.aperture_size);
		EXPECT_EQ(texts(log.take()),
		          std::vector<std::string>{
		                  "_device_gem_get_aperture_size: available_gtt_size (" +
		                  std::to_string(profile.aperture_size / 1024) +
		                  " KB) is not properly accounted"});
	}
}

class Params_device_block : public Context_test
{
};

TEST_F(Params_device_block, the_default_aperture_of_4_gib_is_logged_as_4194304_kb)
{
	Capture log;
	zil_i915_gem_get_aperture aperture{};
	ASSERT_EQ(request(ZIL_IOCTL_I915_GEM_GET_APERTURE, &aperture), 0);
	// The numbers are written out instead of taken from the profile, so a changed default is
	// noticed: 4294967296 / 1024 = 4194304.
	EXPECT_EQ(aperture.aper_size, 4294967296ull);
	EXPECT_EQ(aperture.aper_available_size, 4294967296ull);
	EXPECT_EQ(texts(log.take()),
	          std::vector<std::string>{"_device_gem_get_aperture_size: available_gtt_size "
	                                   "(4194304 KB) is not properly accounted"});
}

TEST_F(Params_device_block, a_zero_timestamp_frequency_writes_0_and_fails)
{
	Gpu::Info info = Test_gpu::default_profile();
	info.clock_frequency = 0;
	Test_gpu::set_profile(info);
	zil_init();

	std::int32_t value = -77;
	EXPECT_EQ(getparam(51, value), -1);
	// Only the failure itself is fixed here; which errno it carries is left open.
	EXPECT_NE(errno, 0);
	EXPECT_EQ(value, 0);
}

TEST_F(Params_device_block, the_chip_id_is_zero_extended_and_the_revision_is_one_byte)
{
	Gpu::Info info = Test_gpu::default_profile();
	// Both values have their top bit set. Widened with the sign, 0xFFFE would arrive as -2 and
	// 0xF0 as -16.
	info.chip_id = 0xFFFE;
	info.revision = 0xF0;
	Test_gpu::set_profile(info);
	zil_init();

	std::int32_t value = -77;
	ASSERT_EQ(getparam(4, value), 0);
	EXPECT_EQ(value, 0xFFFE);
	ASSERT_EQ(getparam(32, value), 0);
	EXPECT_EQ(value, 0xF0);
}

TEST_F(Params_device_block, an_answer_without_an_address_to_write_to_is_refused)
{
	zil_i915_getparam gp{};
	// Parameter 4 has a row, so the missing address is the one reason to refuse, and EFAULT sets
	// this apart from the EINVAL of an unknown parameter.
	gp.param = 4;
	gp.value = 0;
	EXPECT_EQ(request(ZIL_IOCTL_I915_GETPARAM, &gp), -1);
	EXPECT_EQ(errno, EFAULT);
}
