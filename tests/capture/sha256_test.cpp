// SHA-256 as captures name their contents: the standard's test vectors,
// any split of the input, and the processor's instructions against the
// portable rounds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/capture/sha256.h"

namespace
{

using Orvane::Host::Capture::hex;
using Orvane::Host::Capture::Sha256;
using Orvane::Host::Capture::sha256;

// An input and its expected digest as 64 lowercase hexadecimal digits, the form that hex gives.
struct Vector {
	std::string input;
	char const *digest;
};

TEST(Sha256, gives_the_digests_of_the_standards_test_vectors)
{
	Vector const vectors[] = {
	        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
	        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
	        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
	         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
	        {std::string(1000000, 'a'),
	         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
	};
	for (Vector const &v : vectors) {
		EXPECT_EQ(hex(sha256(v.input.data(), v.input.size())), v.digest) << v.input.size();
		// The argument true selects the portable rounds, so each vector is checked on them as well
		// as through the one-call function.
		Sha256 portable(true);
		portable.update(v.input.data(), v.input.size());
		EXPECT_EQ(hex(portable.finish()), v.digest) << v.input.size();
	}
}

TEST(Sha256, gives_one_digest_for_any_split_and_either_set_of_rounds)
{
	std::mt19937 random(22);
	// Sizes on both sides of the padding limits. With 55 bytes the end mark and the 8-byte length
	// still fit one 64-byte block (55 + 1 + 8 = 64); 56 needs a second, and 119 and 120 do the
	// same one block later.
	for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4097u}) {
		std::vector<std::uint8_t> bytes(size);
		for (std::uint8_t &b : bytes)
			b = std::uint8_t(random());
		Sha256 whole(true);
		whole.update(bytes.data(), size);
		auto const expected = whole.finish();
		// The step gives at most seven splits: size 1000 steps by 143, from 0 to 858. Size 0 gives
		// one split with two empty updates.
		for (std::size_t split = 0; split <= size; split += 1 + size / 7) {
			Sha256 parts;
			parts.update(bytes.data(), split);
			parts.update(bytes.data() + split, size - split);
			EXPECT_EQ(parts.finish(), expected) << size << " split at " << split;
		}
	}
}

} // namespace
