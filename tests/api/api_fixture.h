/* A C API test against the scripted fake device. */
#ifndef ZIL_TEST_API_FIXTURE_H
#define ZIL_TEST_API_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/clock.h"
#include "support/alloc_sweep.h"
#include "support/fake_device.h"
#include "support/record_bytes.h"
#include "util/alloc.h"
#include "zil_backend.h"
#include "zil_core.h"
#include "zil_legacy.h"

namespace Zil::Test
{

/* The descriptor the tests pass; the fake records it unchanged. */
constexpr int test_fd = 7;

/* What a server info's debug_print received; collect_debug is that entry. */
inline std::string debug_text;

inline int collect_debug(char const *format, va_list ap)
{
	char line[256];
	vsnprintf(line, sizeof(line), format, ap);
	debug_text += line;
	return 0;
}

class Api_test : public ::testing::Test
{
protected:
	Fake_device dev;

	void TearDown() override
	{
		zil_alloc_fail_nth(0);
		zil_clock_set(nullptr);
		zilSetServerInfo(nullptr);
	}
};

} // namespace Zil::Test

#endif
