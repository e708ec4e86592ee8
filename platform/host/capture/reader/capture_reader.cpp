/*
 * Reading capture files: the file header, then block by block, every
 * length checked against what is left before it is used.
 */
#include "host/capture/reader/capture_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvane::Host::Capture
{

namespace
{

// Turns the bytes of a capture into checked records that can be queried. load() collects the file
// and hands it to parse(), which moves the bytes into a new object and walks them block by block,
// passing each payload to the handler for its tag. The handlers share state: DATA blocks fill the
// digest map in which later EXEC and REGS blocks look up contents, and a REGS block parks its
// registers until the next EXEC block takes them. Block order therefore matters, and contents must
// come before their users. A failed check throws Read_error, so no partly read object reaches the
// caller.
template <typename T> T load_at(std::uint8_t const *p)
{
	T value;
	std::memcpy(&value, p, sizeof(T));
	return value;
}

} // namespace

std::string hex(std::uint64_t value)
{
	// The longest result is "0x", 16 digits and the terminator, 19 bytes in all.
	char text[24];
	std::snprintf(text, sizeof(text), "0x%llx", (unsigned long long)value);
	return text;
}

Digest digest_of(Format::Digest_bytes const &bytes)
{
	Digest d;
	std::memcpy(d.data(), bytes, d.size());
	return d;
}

char const *status_name(std::uint32_t status)
{
	// The names are indexed by status value, so renumbering the constants must stop the build
	// instead of mislabelling executions.
	static_assert(Format::STATUS_COMPLETED == 0 && Format::STATUS_FAULT == 1 &&
	              Format::STATUS_HANG == 2);
	static char const *const names[] = {"completed", "fault", "hang"};
	// Statuses 0 to 2 pick a name; 3 and above give "unknown" instead of reading past the table.
	return status < std::size(names) ? names[status] : "unknown";
}

Capture_file Capture_file::parse(std::vector<std::uint8_t> bytes)
{
	Capture_file file;
	// The bytes must be in place before parsing, because the Content entries point into this
	// vector. Moving the finished object keeps the vector's buffer, so those pointers stay valid.
	file._bytes = std::move(bytes);
	file._parse();
	return file;
}

Capture_file Capture_file::load(std::string const &path)
{
	int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		throw Read_error(0, std::string("cannot open: ") + std::strerror(errno));
	std::vector<std::uint8_t> bytes;
	struct stat st;
	// The size only serves to reserve memory. The loop below reads until end of file, so input
	// that is not a regular file works too.
	if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
		bytes.reserve(std::size_t(st.st_size));
	std::uint8_t chunk[1 << 16];
	for (;;) {
		ssize_t const got = ::read(fd, chunk, sizeof(chunk));
		// A signal interrupted the read before it got any data; try again.
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			// close() may overwrite errno, so it is saved first.
			int const error = errno;
			::close(fd);
			throw Read_error(bytes.size(), std::string("cannot read: ") + std::strerror(error));
		}
		if (got == 0)
			break;
		bytes.insert(bytes.end(), chunk, chunk + got);
	}
	::close(fd);
	// The descriptor is already closed here, so a Read_error from parsing cannot leak it.
	return parse(std::move(bytes));
}

void Capture_file::_parse()
{
	std::uint64_t const size = _bytes.size();
	if (size < sizeof(Format::File_header))
		throw Read_error(0, "too short for a capture file header");
	auto const header = load_at<Format::File_header>(_bytes.data());
	// The magic is tested before the version, so that an unrelated file is reported as such and
	// not as an unknown version.
	if (std::memcmp(header.magic, Format::magic, sizeof(header.magic)) != 0)
		throw Read_error(0, "not a capture file (no capture magic)");
	if (header.major != Format::major_version)
		throw Read_error(8, "format version " + std::to_string(header.major) + "." +
		                            std::to_string(header.minor) + " not known (this reader reads " +
		                            std::to_string(Format::major_version) + ".x)");
	_minor = header.minor;

	bool head = false;
	std::uint64_t at = sizeof(Format::File_header);
	while (at < size) {
		// The loop condition keeps at below size, so the subtraction cannot wrap.
		if (size - at < sizeof(Format::Block_header))
			throw Read_error(at, "block header runs past the end of the file");
		auto const block = load_at<Format::Block_header>(_bytes.data() + at);
		std::uint64_t const payload = at + sizeof(Format::Block_header);
		// Comparing with what is left avoids computing payload + length, which could wrap. With
		// size 100 and payload 80, a length of 20 is accepted and 21 is refused. This also keeps
		// the next at from passing size.
		if (block.length > size - payload)
			throw Read_error(at, "block of " + std::to_string(block.length) +
			                             " bytes runs past the end of the file");
		std::uint8_t const *p = _bytes.data() + payload;
		// Holds for unknown tags too: they are skipped only after HEAD.
		if (!head && block.tag != Format::tag_head)
			throw Read_error(at, "first block is not HEAD");
		if (block.tag == Format::tag_head) {
			if (head)
				throw Read_error(at, "second HEAD block");
			head = true;
			_head(at, p, block.length);
		} else if (block.tag == Format::tag_data)
			_data(at, p, block.length);
		else if (block.tag == Format::tag_exec)
			_exec(at, p, block.length);
		else if (block.tag == Format::tag_regs)
			_regs(at, p, block.length);
		/* any other tag: a block of a later version, skipped */
		at = payload + block.length;
	}
	// Reached when nothing follows the file header, as the loop then never runs.
	if (!head)
		throw Read_error(at, "no HEAD block");
	// Registers are still parked, so no EXEC block came to take them.
	if (_registers)
		throw Read_error(at, "REGS block of execution " + std::to_string(_registers->first) +
		                             " not followed by its EXEC block");
}

void Capture_file::_head(std::uint64_t at, std::uint8_t const *p, std::uint64_t length)
{
	if (length < sizeof(Format::Head))
		throw Read_error(at, "HEAD block too short");
	auto const head = load_at<Format::Head>(p);
	// The sum is formed in 64 bits so that large lengths do not wrap past the test. A longer
	// payload is accepted and its extra bytes are ignored.
	if (std::uint64_t(head.version_length) + head.info_size > length - sizeof(head))
		throw Read_error(at, "HEAD block too short for its version and information block");
	_process_id = head.process_id;
	p += sizeof(head);
	_library_version.assign(reinterpret_cast<char const *>(p), head.version_length);
	p += head.version_length;
	_info.assign(p, p + head.info_size);
}

void Capture_file::_data(std::uint64_t at, std::uint8_t const *p, std::uint64_t length)
{
	if (length < sizeof(Format::Data))
		throw Read_error(at, "DATA block too short");
	auto const data = load_at<Format::Data>(p);
	// The size must match exactly here; unlike in the other blocks, trailing bytes are an error.
	if (data.size != length - sizeof(Format::Data))
		throw Read_error(at, "DATA block of " + std::to_string(length) + " bytes holds " +
		                             std::to_string(data.size) + " bytes of contents");
	Digest const digest = digest_of(data.digest);
	// The entry refers to the bytes in place and copies nothing. emplace() keeps an existing entry
	// and reports false, which makes a repeated digest an error.
	if (!_contents.emplace(digest, Content{p + sizeof(Format::Data), data.size}).second)
		throw Read_error(at, "DATA block of contents " + hex(digest) + " a second time");
}

void Capture_file::_exec(std::uint64_t at, std::uint8_t const *p, std::uint64_t length)
{
	if (length < sizeof(Format::Exec))
		throw Read_error(at, "EXEC block too short");
	Execution e;
	e.exec = load_at<Format::Exec>(p);
	e.offset = at;
	Format::Exec const &x = e.exec;
	std::string const which = "execution " + std::to_string(x.number);
	// The entry size comes from the file and is the stride of the loop below. Larger entries are
	// fine, as their extra bytes are stepped over; smaller ones would make a load run into the
	// next entry.
	if (x.mapping_size < sizeof(Format::Mapping))
		throw Read_error(at, which + ": mapping entries of " + std::to_string(x.mapping_size) +
		                             " bytes, fewer than " +
		                             std::to_string(sizeof(Format::Mapping)));
	std::uint64_t const entries = std::uint64_t(x.mapping_count) * x.mapping_size;
	if (entries + x.text_length > length - sizeof(Format::Exec))
		throw Read_error(at, which + ": EXEC block too short for its " +
		                             std::to_string(x.mapping_count) + " mappings and text");
	if (x.status > Format::STATUS_HANG)
		throw Read_error(at, which + ": unknown status " + std::to_string(x.status));

	std::uint8_t const *entry = p + sizeof(Format::Exec);
	std::uint64_t end = 0; /* of the last mapping in the address space */
	for (std::uint32_t i = 0; i < x.mapping_count; i++, entry += x.mapping_size) {
		auto const m = load_at<Format::Mapping>(entry);
		std::string const what = which + ": mapping " + std::to_string(i) + " at " +
		                         hex(m.va);
		if (m.size == 0)
			throw Read_error(at, what + " has no size");
		// Entries must come in ascending order. If the last one ended at 0x3000, a mapping at
		// 0x3000 is accepted and one at 0x2000 is refused. The size is tested before the
		// subtraction so that 2^48 - size cannot wrap.
		if (m.va < end || m.size > (1ULL << 48) || m.va > (1ULL << 48) - m.size)
			throw Read_error(at, what + " overlaps another or leaves the address space");
		end = m.va + m.size;
		// Only mappings with contents are looked up. The digest must already be in the map, with a
		// size equal to the mapping's.
		if (!(m.flags & Format::MAPPING_NO_CONTENTS)) {
			std::optional<Content> c = content(m.before);
			if (!c)
				throw Read_error(at, what + " names contents " + hex(digest_of(m.before)) +
				                             " that no DATA block before it holds");
			if (c->size != m.size)
				throw Read_error(at, what + " of " + std::to_string(m.size) +
				                             " bytes names contents of " +
				                             std::to_string(c->size));
		}
		e.mappings.push_back(m);
	}
	// The loop has left entry just past the last mapping, where the text begins; with no mappings
	// that is right after the fixed part.
	e.text.assign(reinterpret_cast<char const *>(entry), x.text_length);
	if (_registers) {
		if (_registers->first != x.number)
			throw Read_error(at, which + " follows the REGS block of execution " +
			                             std::to_string(_registers->first));
		e.registers = std::move(_registers->second);
		// Empties the slot. Otherwise the next REGS block would be refused, and so would the end
		// of the file.
		_registers.reset();
	}
	_executions.push_back(std::move(e));
}

void Capture_file::_regs(std::uint64_t at, std::uint8_t const *p, std::uint64_t length)
{
	if (length < sizeof(Format::Regs))
		throw Read_error(at, "REGS block too short");
	auto const regs = load_at<Format::Regs>(p);
	std::string const which = "registers of execution " + std::to_string(regs.number);
	// There is one slot, so a second REGS block before the EXEC block of the first is an error.
	if (_registers)
		throw Read_error(at, which + " after those of execution " +
		                             std::to_string(_registers->first));
	std::optional<Content> const c = content(regs.digest);
	if (!c)
		throw Read_error(at, which + " name contents " + hex(digest_of(regs.digest)) +
		                             " that no DATA block before them holds");
	if (c->size % sizeof(Format::Register))
		throw Read_error(at, which + " name contents of " + std::to_string(c->size) +
		                             " bytes, not whole (offset, value) pairs");
	std::vector<Format::Register> registers(c->size / sizeof(Format::Register));
	// An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
	if (c->size)
		std::memcpy(registers.data(), c->bytes, c->size);
	_registers.emplace(regs.number, std::move(registers));
}

std::optional<Gpu::Info> Capture_file::info() const
{
	// The block was stored whatever its size; it is decoded only when its size equals that of the
	// structure known here.
	if (_info.size() != sizeof(Gpu::Info))
		return std::nullopt;
	return load_at<Gpu::Info>(_info.data());
}

std::optional<Capture_file::Content> Capture_file::content(Digest const &digest) const
{
	auto it = _contents.find(digest);
	if (it == _contents.end())
		return std::nullopt;
	return it->second;
}

std::optional<Capture_file::Content> Capture_file::content(Format::Digest_bytes const &digest) const
{
	return content(digest_of(digest));
}

} // namespace Orvane::Host::Capture
