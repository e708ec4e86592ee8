/*
 * What the mode-setting tests share: the descriptor they pass, arrays that
 * a scripted device fills the way a display device does, and failing
 * allocations.
 */
#ifndef ZIL_TEST_MODE_DEVICE_H
#define ZIL_TEST_MODE_DEVICE_H

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/alloc_sweep.h"
#include "support/fake_device.h"
#include "support/record_bytes.h"
#include "util/alloc.h"
#include "zil_core.h"
#include "zil_mode.h"

namespace Mode_test
{

using Zil::Test::Alloc_failure;
using Zil::Test::Fake_device;
using Zil::Test::Incoming_request;
using Zil::Test::Record_bytes;
using Zil::Test::Request;
using Zil::Test::sweep_allocations;

/* The descriptor every test passes; the fake device records it. */
constexpr int fd = 7;

/* Fills the caller array at address the way a display device does: only
 * when there is an array with room for all values. Returns the count to
 * reply. */
template <typename T>
std::uint32_t put(std::uint64_t address, std::uint32_t room, std::vector<T> const &values)
{
	if (address != 0 && room >= values.size() && !values.empty())
		std::memcpy(reinterpret_cast<void *>(static_cast<std::uintptr_t>(address)),
		            values.data(), values.size() * sizeof(T));
	return static_cast<std::uint32_t>(values.size());
}

/* The bytes of a record as a request carries them. */
template <typename T> std::vector<std::uint8_t> bytes_of(T const &record)
{
	std::vector<std::uint8_t> out(sizeof(T));
	std::memcpy(out.data(), &record, sizeof(T));
	return out;
}

template <typename T> std::vector<T> array_of(T const *p, std::size_t n)
{
	return p ? std::vector<T>(p, p + n) : std::vector<T>{};
}

inline zilModeModeInfo mode_named(char const *name, std::uint16_t w, std::uint16_t h)
{
	zilModeModeInfo m{};
	m.clock = 148500;
	m.hdisplay = w;
	m.vdisplay = h;
	m.htotal = static_cast<std::uint16_t>(w + 280);
	m.vtotal = static_cast<std::uint16_t>(h + 45);
	m.vrefresh = 60;
	std::strncpy(m.name, name, sizeof m.name - 1);
	return m;
}

} // namespace Mode_test

#endif
