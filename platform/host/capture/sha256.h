/*
 * SHA-256 of byte strings: the strong hash that names the contents of a
 * capture. Incremental (update as often as needed, then finish) or in one
 * call. Uses the processor's SHA instructions where it has them, the
 * portable rounds otherwise; both give the same digest. Any thread; an
 * object is used by one thread at a time.
 */
#ifndef ORVANE_HOST_CAPTURE_SHA256_H
#define ORVANE_HOST_CAPTURE_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvane::Host::Capture
{

using Digest = std::array<std::uint8_t, 32>;

class Sha256
{
	std::uint32_t _state[8];
	std::uint8_t _block[64];
	std::size_t _filled = 0; /* bytes in _block */
	std::uint64_t _length = 0; /* bytes hashed so far */
	bool _portable;

	void _compress(std::uint8_t const *blocks, std::size_t count);

public:
	/* portable: use the portable rounds even where the processor has SHA
	 * instructions (for tests) */
	explicit Sha256(bool portable = false);

	void update(void const *data, std::size_t bytes);
	Digest finish();

	/* Whether this processor's SHA instructions are used. */
	static bool accelerated();
};

Digest sha256(void const *data, std::size_t bytes);

/* 64 lower-case hex digits */
std::string hex(Digest const &digest);

} // namespace Orvane::Host::Capture

#endif
