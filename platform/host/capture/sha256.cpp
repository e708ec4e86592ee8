/*
 * SHA-256: the portable rounds, the rounds with the x86 SHA instructions,
 * and the padding that both share.
 */
#include "host/capture/sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Computes SHA-256 over data that arrives in pieces of any size. The constructor settles whether
// an object uses the portable rounds or the SHA instructions, and _compress() follows that choice
// for every block. update() fills up a partial block, hashes whole blocks straight from the
// caller's buffer and keeps the remainder, so fewer than 64 bytes are left waiting between calls.
// finish() sends the padding through update() and writes out the state. It does not reset the
// object, so each message needs a new one.
#define ORVANE_SHA_X86 1
#endif

namespace Orvane::Host::Capture
{

namespace
{

// compress_sha() loads four constants at a time with an aligned load, which faults on an address
// that is not a multiple of 16.
alignas(16) constexpr std::uint32_t round_constants[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};

constexpr std::uint32_t initial_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, unsigned n)
{
	return (x >> n) | (x << (32 - n));
}

// The bytes 01 02 03 04 give 0x01020304 on any host, whatever the alignment of p.
std::uint32_t big_endian(std::uint8_t const *p)
{
	return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
	       p[3];
}

void compress_portable(std::uint32_t state[8], std::uint8_t const *data, std::size_t blocks)
{
	for (; blocks; blocks--, data += 64) {
		std::uint32_t w[64];
		for (unsigned t = 0; t < 16; t++)
			w[t] = big_endian(data + 4 * t);
		// Each word depends on words 2, 7, 15 and 16 places back, so they must be made in order.
		// Sums wrap modulo 2^32, as the algorithm requires.
		for (unsigned t = 16; t < 64; t++) {
			std::uint32_t const s0 =
			        rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
			std::uint32_t const s1 =
			        rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
			w[t] = w[t - 16] + s0 + w[t - 7] + s1;
		}
		std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
		std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
		for (unsigned t = 0; t < 64; t++) {
			std::uint32_t const s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
			std::uint32_t const ch = (e & f) ^ (~e & g);
			std::uint32_t const t1 = h + s1 + ch + round_constants[t] + w[t];
			std::uint32_t const s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
			std::uint32_t const maj = (a & b) ^ (a & c) ^ (b & c);
			std::uint32_t const t2 = s0 + maj;
			// The shift runs from h down to a so that each variable takes its neighbour's old
			// value; e needs d before d is overwritten.
			h = g;
			g = f;
			f = e;
			e = d + t1;
			d = c;
			c = b;
			b = a;
			a = t1 + t2;
		}
		state[0] += a;
		state[1] += b;
		state[2] += c;
		state[3] += d;
		state[4] += e;
		state[5] += f;
		state[6] += g;
		state[7] += h;
	}
}

#ifdef ORVANE_SHA_X86

/* The state as the SHA instructions hold it: ABEF and CDGH. */
__attribute__((target("sha,sse4.1"))) void compress_sha(std::uint32_t state[8],
                                                          std::uint8_t const *data,
                                                          std::size_t blocks)
{
	// Reverses the bytes in each 32-bit lane, as the message words are big-endian.
	__m128i const byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
	__m128i tmp = _mm_loadu_si128(reinterpret_cast<__m128i const *>(&state[0]));
	__m128i state1 = _mm_loadu_si128(reinterpret_cast<__m128i const *>(&state[4]));
	tmp = _mm_shuffle_epi32(tmp, 0xB1);                /* CDAB */
	state1 = _mm_shuffle_epi32(state1, 0x1B);          /* EFGH */
	__m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  /* ABEF */
	state1 = _mm_blend_epi16(state1, tmp, 0xF0);       /* CDGH */

	for (; blocks; blocks--, data += 64) {
		// Kept to be added back after the 64 rounds, as the portable version does with state[].
		__m128i const abef = state0, cdgh = state1;
		__m128i msg[4];
		// Sixteen groups of four rounds. msg is a ring of the last 16 schedule words: at g = 4,
		// msg[0] holds words 0-3 and is replaced by words 16-19.
		for (unsigned g = 0; g < 16; g++) {
			__m128i &m = msg[g % 4];
			if (g < 4)
				m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const *>(
				                             data + 16 * g)),
				                     byte_swap);
			else {
				__m128i const prev = msg[(g + 3) % 4];
				// The alignr picks the words 7 places back: for words 16-19 these are 9-12, taken
				// from two neighbouring vectors. sha256msg2 then adds the part that depends on the
				// words 2 places back.
				__m128i const x = _mm_add_epi32(
				        _mm_sha256msg1_epu32(m, msg[(g + 1) % 4]),
				        _mm_alignr_epi8(prev, msg[(g + 2) % 4], 4));
				m = _mm_sha256msg2_epu32(x, prev);
			}
			__m128i k = _mm_add_epi32(
			        m, _mm_load_si128(reinterpret_cast<__m128i const *>(
			                   &round_constants[4 * g])));
			// Each instruction does two rounds with the two low lanes of k and returns the new
			// ABEF, while the old ABEF becomes the new CDGH. The two variables thus swap roles,
			// and the second call swaps them back.
			state1 = _mm_sha256rnds2_epu32(state1, state0, k);
			// Brings the two upper sums down for the second pair of rounds.
			k = _mm_shuffle_epi32(k, 0x0E);
			state0 = _mm_sha256rnds2_epu32(state0, state1, k);
		}
		state0 = _mm_add_epi32(state0, abef);
		state1 = _mm_add_epi32(state1, cdgh);
	}

	tmp = _mm_shuffle_epi32(state0, 0x1B);       /* FEBA */
	state1 = _mm_shuffle_epi32(state1, 0xB1);    /* DCHG */
	state0 = _mm_blend_epi16(tmp, state1, 0xF0); /* DCBA */
	state1 = _mm_alignr_epi8(state1, tmp, 8);    /* HGFE */
	_mm_storeu_si128(reinterpret_cast<__m128i *>(&state[0]), state0);
	_mm_storeu_si128(reinterpret_cast<__m128i *>(&state[4]), state1);
}

/* SHA (leaf 7: EBX bit 29), SSSE3 and SSE4.1 (leaf 1: ECX bits 9 and 19) */
bool cpu_has_sha()
{
	unsigned a, b, c, d;
	if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19)))
		return false;
	return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29));
}

bool has_sha()
{
	// Initialised once, even with several threads calling, so later calls skip the CPUID queries.
	static bool const has = cpu_has_sha();
	return has;
}

#else

// Lets _compress() build on other processors. has_sha() is false there, so every object is
// portable and does not come this way.
void compress_sha(std::uint32_t state[8], std::uint8_t const *data, std::size_t blocks)
{
	compress_portable(state, data, blocks);
}

bool has_sha()
{
	return false;
}

#endif

} // namespace

bool Sha256::accelerated()
{
	return has_sha();
}

Sha256::Sha256(bool portable) : _portable(portable || !has_sha())
{
	std::memcpy(_state, initial_state, sizeof(_state));
}

void Sha256::_compress(std::uint8_t const *blocks, std::size_t count)
{
	if (_portable)
		compress_portable(_state, blocks, count);
	else
		compress_sha(_state, blocks, count);
}

void Sha256::update(void const *data, std::size_t bytes)
{
	if (bytes == 0)
		return; /* no bytes may come with no pointer at all */
	auto const *p = static_cast<std::uint8_t const *>(data);
	_length += bytes;
	if (_filled) {
		// With 60 bytes waiting and 10 arriving, 4 complete the block and 6 go on to the code
		// below.
		std::size_t const take = bytes < 64 - _filled ? bytes : 64 - _filled;
		std::memcpy(_block + _filled, p, take);
		_filled += take;
		p += take;
		bytes -= take;
		// The block is still partial; going on would copy over its start and reset _filled.
		if (_filled < 64)
			return;
		_compress(_block, 1);
		_filled = 0;
	}
	if (bytes >= 64) {
		// For 200 bytes this hashes three blocks, 192 bytes, and leaves 8 to be stored.
		_compress(p, bytes / 64);
		p += bytes & ~std::size_t(63);
		bytes &= 63;
	}
	std::memcpy(_block, p, bytes);
	_filled = bytes;
}

Digest Sha256::finish()
{
	// Taken before the padding goes through update(), which adds to _length.
	std::uint64_t const bits = _length * 8;
	std::uint8_t pad[72] = {0x80};
	// Counts the 0x80 byte as well, and brings the length field to the end of a block. With 3
	// bytes waiting it is 53, and 3 + 53 + 8 = 64. With 60 waiting the length no longer fits, so
	// it is 60 and the total is 128. The largest value is 64, at 56 waiting, which fills pad
	// exactly.
	std::size_t const zeros = (_filled < 56 ? 56 : 120) - _filled;
	for (unsigned i = 0; i < 8; i++)
		pad[zeros + i] = std::uint8_t(bits >> (56 - 8 * i));
	update(pad, zeros + 8);

	Digest digest;
	// State words are written high byte first, the reverse of big_endian().
	for (unsigned i = 0; i < 8; i++)
		for (unsigned j = 0; j < 4; j++)
			digest[4 * i + j] = std::uint8_t(_state[i] >> (24 - 8 * j));
	return digest;
}

Digest sha256(void const *data, std::size_t bytes)
{
	Sha256 hash;
	hash.update(data, bytes);
	return hash.finish();
}

std::string hex(Digest const &digest)
{
	static char const digits[] = "0123456789abcdef";
	std::string out;
	out.reserve(64);
	for (std::uint8_t byte : digest) {
		out += digits[byte >> 4];
		out += digits[byte & 15];
	}
	return out;
}

} // namespace Orvane::Host::Capture
