/*
 * Capture::Capture_file: a capture file read and checked
 * (docs/capture-format.md), the one reader that zil-decode, zil-replay,
 * the fuzz target and the tests share.
 *
 * Reading checks every length and count against the file before it uses
 * it, so that no input makes it read outside the file: a file that does
 * not hold a capture of a version it knows raises Read_error with the
 * offset of what was wrong. Blocks of tags it does not know are skipped,
 * as are bytes at the end of a payload after the fields it knows. After a
 * successful read every execution's mappings are in address order without
 * overlaps, within the 48-bit address space, and each names contents that
 * the file holds (of its size) unless the mapping has none.
 */
#ifndef ORVANE_HOST_CAPTURE_READER_H
#define ORVANE_HOST_CAPTURE_READER_H

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/capture/capture_format.h"
#include "host/capture/sha256.h"
#include "orvane/gpu_info.h"

namespace Orvane::Host::Capture
{

struct Read_error : std::runtime_error {
	std::uint64_t offset;

	Read_error(std::uint64_t at, std::string const &what) : std::runtime_error(what), offset(at)
	{
	}
};

class Capture_file
{
public:
	struct Execution {
		Format::Exec exec;
		std::vector<Format::Mapping> mappings;
		std::string text;
		std::uint64_t offset; /* of its block in the file */
		/* the context's registers before it (REGS, from version 1.1):
		 * every one that held other than 0; none in earlier files */
		std::optional<std::vector<Format::Register>> registers;

		bool batch_mapped() const { return exec.flags & Format::EXEC_BATCH_MAPPED; }
		bool refused() const { return exec.flags & Format::EXEC_REFUSED; }
	};

	struct Content {
		std::uint8_t const *bytes;
		std::uint64_t size;
	};

private:
	std::vector<std::uint8_t> _bytes{};
	std::uint16_t _minor = 0;
	std::uint64_t _process_id = 0;
	std::string _library_version{};
	std::vector<std::uint8_t> _info{};
	std::vector<Execution> _executions{};
	std::map<Digest, Content> _contents{};
	std::optional<std::pair<std::uint64_t, std::vector<Format::Register>>> _registers{};

	void _parse();
	void _head(std::uint64_t at, std::uint8_t const *p, std::uint64_t length);
	void _data(std::uint64_t at, std::uint8_t const *p, std::uint64_t length);
	void _exec(std::uint64_t at, std::uint8_t const *p, std::uint64_t length);
	void _regs(std::uint64_t at, std::uint8_t const *p, std::uint64_t length);

public:
	Capture_file() = default;
	Capture_file(Capture_file &&) = default;
	Capture_file &operator=(Capture_file &&) = default;
	Capture_file(Capture_file const &) = delete; /* the contents point into the bytes */
	Capture_file &operator=(Capture_file const &) = delete;

	/* Reads the capture held in bytes; raises Read_error. */
	static Capture_file parse(std::vector<std::uint8_t> bytes);

	/* Reads the file at path; raises Read_error (offset 0 when it cannot
	 * be read at all). */
	static Capture_file load(std::string const &path);

	std::uint16_t major() const { return Format::major_version; }
	std::uint16_t minor() const { return _minor; }
	std::uint64_t process_id() const { return _process_id; }
	std::string const &library_version() const { return _library_version; }

	/* The GPU information block when it has the size of this version's. */
	std::optional<Gpu::Info> info() const;

	std::vector<Execution> const &executions() const { return _executions; }

	/* The contents of a digest, or nothing. */
	std::optional<Content> content(Digest const &digest) const;
	std::optional<Content> content(Format::Digest_bytes const &digest) const;
};

Digest digest_of(Format::Digest_bytes const &bytes);

/* A number as the tools print addresses and sizes: "0x" and hex digits. */
std::string hex(std::uint64_t value);

/* The text of an execution's status: "completed", "fault", "hang". */
char const *status_name(std::uint32_t status);

} // namespace Orvane::Host::Capture

#endif
