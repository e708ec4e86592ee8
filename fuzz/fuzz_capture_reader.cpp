/*
 * Fuzz target of the capture reader and the batch decoder: the input is a
 * capture file, read as zil-decode and zil-replay read one. When the
 * reader accepts it, every execution's mappings lie in address order
 * within the address space and name contents of their size, and decoding
 * every batch ends after reading only what the capture holds.
 *
 * Input layout: the bytes of a capture file (docs/capture-format.md).
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "host/capture/reader/capture_decoder.h"
#include "host/capture/reader/capture_reader.h"

namespace
{

namespace Capture = Orvane::Host::Capture;
namespace Format = Capture::Format;

void check(Capture::Capture_file const &file)
{
	for (Capture::Capture_file::Execution const &e : file.executions()) {
		std::uint64_t end = 0;
		for (Format::Mapping const &m : e.mappings) {
			if (m.va < end || m.size == 0 || m.va + m.size > (1ULL << 48))
				Fuzz::fail("a mapping out of order or outside the address space");
			end = m.va + m.size;
			if (m.flags & Format::MAPPING_NO_CONTENTS)
				continue;
			auto const c = file.content(m.before);
			if (!c || c->size != m.size)
				Fuzz::fail("a mapping without contents of its size");
			volatile std::uint8_t sum = 0;
			sum = sum + c->bytes[0] + c->bytes[c->size - 1];
		}
		if (!e.batch_mapped())
			continue;
		Capture::Memory const memory(file, e);
		std::uint64_t dwords = 0;
		Capture::decode(memory, e.exec.batch_address, e.exec.fault_address,
		                [&](Capture::Decoded_command const &c) {
			                dwords += c.dwords.size();
			                if (c.command && c.dwords.size() > c.command->dwords(c.dwords[0]))
				                Fuzz::fail("a command decoded past its length");
		                });
		if (dwords > (1ULL << 20) + 0x10001)
			Fuzz::fail("decoding did not end");
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
	try {
		check(Capture::Capture_file::parse(std::vector<std::uint8_t>(data, data + size)));
	} catch (Capture::Read_error const &) {
		/* not a capture it reads: told, nothing more */
	}
	return 0;
}
