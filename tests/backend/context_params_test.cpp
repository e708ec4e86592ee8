/*
 * CONTEXT_GETPARAM and CONTEXT_SETPARAM answer from a fixed table for any
 * context id; everything outside it fails with its error line.
 */
#include "context_fixture.h"

using namespace Zil::Test;
using Orvane::Host::Test_log::Capture;

namespace
{

// Builds parameter records, sends them through request() and checks the return value, errno, the
// value field and the captured log lines. Reading and setting accept different parameters: 3, 7
// and 9 can be read, while 6, 8 and 9 can be set. The default value 0x1234 is a marker that would
// reveal an unwanted write to the record.
zil_i915_gem_context_param param_record(std::uint32_t ctx, std::uint64_t param,
                                        std::uint64_t value = 0x1234, std::uint32_t size = 8)
{
	zil_i915_gem_context_param p{};
	p.ctx_id = ctx;
	p.size = size;
	p.param = param;
	p.value = value;
	return p;
}

} // namespace

class Context_params : public Context_test
{
};

TEST_F(Context_params, the_gtt_size_is_the_48_bit_space_but_its_last_page_for_any_context_id)
{
	context_create();
	// The test creates one context, yet 0 and 99 must get the same answer.
	for (std::uint32_t ctx : {0u, 1u, 99u}) {
		auto p = param_record(ctx, 3, 0);
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM, &p), 0) << ctx;
		// 2^48 - 4096 = 0xFFFFFFFFF000. The record starts with 0, so the call must have written
		// it.
		EXPECT_EQ(p.value, 0xFFFFFFFFF000ull) << ctx;
	}
}

TEST_F(Context_params, getparam_of_sseu_and_vm_succeeds_and_leaves_the_value_alone)
{
	for (std::uint64_t param : {7u, 9u}) {
		auto p = param_record(1, param, 0xDEADBEEF);
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM, &p), 0) << param;
		EXPECT_EQ(p.value, 0xDEADBEEFu) << param;
	}
}

TEST_F(Context_params, getparam_outside_the_table_fails_and_logs_the_four_fields)
{
	// In the last row param is 2^32 + 3, which would pass as the readable 3 if cut to 32 bits. Its
	// ctx does not fit a signed 32-bit integer, so the line must print it unsigned.
	struct Case {
		std::uint32_t ctx, size;
		std::uint64_t param, value;
		char const *line;
	} const cases[] = {
	        {5, 8, 6, 0x1234,
	         "_device_gem_context_get_param ctx=5 param=6 size=8 value=0x1234"},
	        {5, 8, 8, 0x1234,
	         "_device_gem_context_get_param ctx=5 param=8 size=8 value=0x1234"},
	        {5, 8, 0, 0x1234,
	         "_device_gem_context_get_param ctx=5 param=0 size=8 value=0x1234"},
	        {5, 8, 10, 0x1234,
	         "_device_gem_context_get_param ctx=5 param=10 size=8 value=0x1234"},
	        {4000000000u, 16, 4294967299ull, 0xFEDCBA9876543210ull,
	         "_device_gem_context_get_param ctx=4000000000 param=4294967299 size=16 "
	         "value=0xfedcba9876543210"},
	};
	for (Case const &c : cases) {
		Capture log;
		auto p = param_record(c.ctx, c.param, c.value, c.size);
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM, &p), -1) << c.param;
		EXPECT_EQ(errno, EINVAL);
		// A failed read leaves the caller's value untouched.
		EXPECT_EQ(p.value, c.value);
		EXPECT_EQ(texts(log.take()), std::vector<std::string>{c.line});
	}
}

TEST_F(Context_params, setparam_of_priority_recoverable_and_vm_succeeds_for_any_value)
{
	for (std::uint64_t param : {6u, 8u, 9u}) {
		for (std::uint64_t value : {0ull, 1ull, ~0ull}) {
			Capture log;
			auto p = param_record(0, param, value);
			EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_SETPARAM, &p), 0) << param;
			EXPECT_EQ(p.value, value);
			EXPECT_TRUE(log.take().empty());
		}
	}
}

TEST_F(Context_params, setparam_outside_the_table_fails_with_the_unknown_param_line)
{
	// 3 and 7 can be read but not set; 0x100000006 has the settable 6 in its low 32 bits, so the
	// comparison must use all 64.
	for (std::uint64_t param : {3ull, 7ull, 0ull, 100ull, 0x100000006ull}) {
		Capture log;
		auto p = param_record(1, param);
		EXPECT_EQ(request(ZIL_IOCTL_I915_GEM_CONTEXT_SETPARAM, &p), -1) << param;
		EXPECT_EQ(errno, EINVAL);
		EXPECT_EQ(texts(log.take()),
		          std::vector<std::string>{"_device_gem_context_set_param unknown param=" +
		                                   std::to_string(param)});
	}
}
