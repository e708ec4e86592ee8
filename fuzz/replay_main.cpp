/*
 * Replay driver for compilers without libFuzzer: runs a fuzz target's
 * LLVMFuzzerTestOneInput over every file of the corpus directories (or
 * files) given, then over a fixed number of inputs from a pseudo-random
 * generator with a fixed seed: pure noise, and corpus files with a few
 * bytes changed. Same inputs on every run, so a failure repeats.
 *
 *   <target>_replay [--random N] [--max-len BYTES] <corpus>...
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size);

namespace
{

using Bytes = std::vector<std::uint8_t>;

/* splitmix64: small, and the same sequence everywhere */
class Generator
{
	std::uint64_t _state;

public:
	explicit Generator(std::uint64_t seed) : _state(seed) {}

	std::uint64_t next()
	{
		std::uint64_t z = (_state += 0x9e3779b97f4a7c15ull);
		z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
		z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
		return z ^ (z >> 31);
	}

	std::size_t below(std::size_t bound) { return bound ? next() % bound : 0; }
};

bool read_file(std::filesystem::path const &path, Bytes &bytes)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	return true;
}

void run(Bytes const &input)
{
	/* a copy of exactly the input's size, so that reads past it are seen */
	std::uint8_t *const copy = static_cast<std::uint8_t *>(std::malloc(input.size() + 1));
	if (!copy)
		std::abort();
	std::copy(input.begin(), input.end(), copy);
	LLVMFuzzerTestOneInput(copy, input.size());
	std::free(copy);
}

Bytes mutated(Bytes input, Generator &random, std::size_t max_len)
{
	std::size_t const changes = 1 + random.below(4);
	for (std::size_t i = 0; i < changes; i++) {
		switch (random.below(4)) {
		case 0: /* flip a bit */
			if (!input.empty())
				input[random.below(input.size())] ^=
				        std::uint8_t(1u << random.below(8));
			break;
		case 1: /* a random byte */
			if (!input.empty())
				input[random.below(input.size())] = std::uint8_t(random.next());
			break;
		case 2: /* cut the tail */
			input.resize(random.below(input.size() + 1));
			break;
		default: /* append bytes */
			for (std::size_t n = random.below(16); n && input.size() < max_len; n--)
				input.push_back(std::uint8_t(random.next()));
			break;
		}
	}
	return input;
}

} // namespace

int main(int argc, char **argv)
{
	unsigned long random_inputs = 256;
	std::size_t max_len = 1024;
	std::vector<std::filesystem::path> sources;

	for (int i = 1; i < argc; i++) {
		if (!std::strcmp(argv[i], "--random") && i + 1 < argc)
			random_inputs = std::strtoul(argv[++i], nullptr, 0);
		else if (!std::strcmp(argv[i], "--max-len") && i + 1 < argc)
			max_len = std::strtoul(argv[++i], nullptr, 0);
		else
			sources.emplace_back(argv[i]);
	}

	/* the corpus, in name order */
	std::vector<std::filesystem::path> files;
	for (auto const &source : sources) {
		std::error_code ec;
		if (std::filesystem::is_directory(source, ec)) {
			for (auto const &entry : std::filesystem::directory_iterator(source))
				if (entry.is_regular_file())
					files.push_back(entry.path());
		} else if (std::filesystem::is_regular_file(source, ec)) {
			files.push_back(source);
		} else {
			std::fprintf(stderr, "replay: no such corpus: %s\n", source.c_str());
			return 2;
		}
	}
	std::sort(files.begin(), files.end());

	std::vector<Bytes> corpus;
	for (auto const &file : files) {
		Bytes bytes;
		if (!read_file(file, bytes)) {
			std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
			return 2;
		}
		run(bytes);
		corpus.push_back(std::move(bytes));
	}

	Generator random(0x5eed2026);
	for (unsigned long i = 0; i < random_inputs; i++) {
		if (!corpus.empty() && i % 2) {
			run(mutated(corpus[random.below(corpus.size())], random, max_len));
		} else {
			Bytes noise(random.below(max_len + 1));
			for (auto &b : noise)
				b = std::uint8_t(random.next());
			run(noise);
		}
	}

	std::printf("replay: %zu corpus files and %lu generated inputs ran\n", corpus.size(),
	            random_inputs);
	return 0;
}
