/*
 * The bytes of one fuzz input, taken from the front: values of a fixed
 * width (little-endian, zero once the input is used up) and runs of bytes;
 * and how a fuzz target reports a fault of its own checks.
 */
#ifndef ZIL_FUZZ_FUZZ_INPUT_H
#define ZIL_FUZZ_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace Fuzz
{

/* A fault that the sanitizers cannot see: named, then the input ends the
 * process the way a crash would, so that the fuzzer keeps it. */
[[noreturn]] inline void fail(char const *what)
{
	std::fprintf(stderr, "fuzz target fault: %s\n", what);
	std::abort();
}

class Input
{
	std::uint8_t const *_at;
	std::size_t _left;

public:
	Input(std::uint8_t const *data, std::size_t size) : _at(data), _left(size) {}

	std::size_t left() const { return _left; }
	bool empty() const { return _left == 0; }

	/* Copies up to 'count' bytes to dst and zero-fills the rest of it. */
	void bytes(void *dst, std::size_t count)
	{
		std::size_t const n = std::min(count, _left);
		if (n)
			std::memcpy(dst, _at, n);
		if (count > n)
			std::memset(static_cast<std::uint8_t *>(dst) + n, 0, count - n);
		_at += n;
		_left -= n;
	}

	template <typename T> T take()
	{
		static_assert(std::is_trivially_copyable_v<T>);
		T value;
		bytes(&value, sizeof value);
		return value;
	}

	/* A value in [0, bound) for bound > 0. */
	std::uint32_t below(std::uint32_t bound) { return take<std::uint32_t>() % bound; }

	/* The rest of the input. */
	std::uint8_t const *rest() const { return _at; }
};

} // namespace Fuzz

#endif
