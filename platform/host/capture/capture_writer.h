/*
 * Capture::Writer: writes one capture file (docs/capture-format.md): the
 * file header and HEAD on opening, then DATA and EXEC blocks in order. A
 * content goes into the file once: content() of a digest that the file
 * already holds writes nothing. Every call answers whether it wrote all it
 * had to; after a failure the writer holds the reason and writes nothing
 * more. Not thread safe: its owner serialises the calls.
 */
#ifndef ORVANE_HOST_CAPTURE_WRITER_H
#define ORVANE_HOST_CAPTURE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/capture/capture_format.h"
#include "host/capture/sha256.h"
#include "orvane/gpu_info.h"

namespace Orvane::Host::Capture
{

/* One execution as an EXEC block holds it. */
struct Exec_record {
	Format::Exec exec{};
	std::vector<Format::Mapping> mappings{};
	std::string text{};
};

class Writer
{
	int _fd = -1;
	std::string _path{};
	std::string _failure{};
	std::set<Digest> _written{};

	bool _write(void const *first, std::size_t first_bytes, void const *second,
	            std::size_t second_bytes);
	bool _block(std::uint32_t tag, std::vector<std::uint8_t> const &payload);
	bool _fail(std::string const &what, int error);

public:
	Writer() = default;
	~Writer();

	Writer(Writer const &) = delete;
	Writer &operator=(Writer const &) = delete;

	/* Creates (or truncates) the file at path and writes the file header
	 * and HEAD: process id, library version, information block. */
	bool open(std::string const &path, std::uint64_t process_id, Gpu::Info const &info);

	/* Closes the file; the writer can open another. */
	void close();

	/* DATA of the contents unless the file holds their digest already. */
	bool content(Digest const &digest, void const *bytes, std::size_t size);

	bool execution(Exec_record const &record);

	/* REGS of the execution 'number' naming the contents of 'digest',
	 * which content() wrote; right before the execution's EXEC. */
	bool registers(std::uint64_t number, Digest const &digest);

	/* What made the writer stop, empty while it writes. */
	std::string const &failure() const { return _failure; }
	std::string const &path() const { return _path; }
	bool is_open() const { return _fd >= 0; }
};

/* DIR and the parents it lacks, as mkdir -p makes them; empty on success,
 * else what went wrong. */
std::string make_directory(std::string const &dir);

/* The file of this process in dir: "<dir>/zil-<pid>.capture". */
std::string file_in(std::string const &dir, std::uint64_t process_id);

} // namespace Orvane::Host::Capture

#endif
