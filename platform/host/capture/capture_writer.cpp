/*
 * Writing capture files: blocks as header and payload, each in one write
 * where it fits, contents straight from their memory.
 */
#include "host/capture/capture_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* set by the build; a copy of this unit built elsewhere may lack it */
#ifndef ORVANE_LIBRARY_VERSION
#define ORVANE_LIBRARY_VERSION "unknown"
#endif

namespace Orvane::Host::Capture
{

namespace
{

// Copies the value's bytes as they lie in memory, so T has to be a plain struct without pointers
// of its own.
template <typename T> void append(std::vector<std::uint8_t> &out, T const &value)
{
	auto const *p = reinterpret_cast<std::uint8_t const *>(&value);
	out.insert(out.end(), p, p + sizeof(T));
}

void append_bytes(std::vector<std::uint8_t> &out, void const *bytes, std::size_t size)
{
	auto const *p = static_cast<std::uint8_t const *>(bytes);
	out.insert(out.end(), p, p + size);
}

Format::Block_header block_header(std::uint32_t tag, std::uint64_t length)
{
	// The empty braces zero flags, which the format wants 0.
	Format::Block_header h{};
	h.tag = tag;
	h.length = length;
	return h;
}

} // namespace

Writer::~Writer()
{
	close();
}

void Writer::close()
{
	if (_fd >= 0)
		::close(_fd);
	// The -1 makes a second close(), such as the destructor's, do nothing. The digests go too,
	// since they describe one file only and the next one needs its own DATA blocks.
	_fd = -1;
	_written.clear();
}

// Always answers false, so that a caller can return it directly. Closing sets _fd to -1, which
// turns later writes away at once and so keeps this first reason until open() clears it.
bool Writer::_fail(std::string const &what, int error)
{
	_failure = what + " '" + _path + "': " + std::strerror(error);
	close();
	return false;
}

bool Writer::_write(void const *first, std::size_t first_bytes, void const *second,
                    std::size_t second_bytes)
{
	if (_fd < 0)
		return false;
	iovec parts[2] = {{const_cast<void *>(first), first_bytes},
	                  {const_cast<void *>(second), second_bytes}};
	iovec *at = parts;
	int count = second_bytes ? 2 : 1;
	while (count) {
		ssize_t const written = ::writev(_fd, at, count);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return _fail("cannot write", errno);
		}
		// Repeating a write that makes no progress could loop forever, and errno tells nothing
		// here, so it is reported as a full disk.
		if (written == 0)
			return _fail("cannot write", ENOSPC);
		auto left = std::size_t(written);
		// writev may stop anywhere. With parts of 56 and 100 bytes and 60 written, the first part
		// is passed over and the second goes on 4 bytes in, with 96 left.
		while (count && left >= at->iov_len) {
			left -= at->iov_len;
			at++;
			count--;
		}
		if (count) {
			at->iov_base = static_cast<char *>(at->iov_base) + left;
			at->iov_len -= left;
		}
	}
	return true;
}

// Joins header and payload in one buffer for a single write; content() passes two parts instead,
// to spare copying large contents.
bool Writer::_block(std::uint32_t tag, std::vector<std::uint8_t> const &payload)
{
	std::vector<std::uint8_t> out;
	out.reserve(sizeof(Format::Block_header) + payload.size());
	append(out, block_header(tag, payload.size()));
	out.insert(out.end(), payload.begin(), payload.end());
	return _write(out.data(), out.size(), nullptr, 0);
}

bool Writer::open(std::string const &path, std::uint64_t process_id, Gpu::Info const &info)
{
	close();
	_path = path;
	_failure.clear();
	_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (_fd < 0)
		return _fail("cannot open", errno);

	Format::File_header file{};
	std::memcpy(file.magic, Format::magic, sizeof(file.magic));
	file.major = Format::major_version;
	file.minor = Format::minor_version;

	std::string const version = ORVANE_LIBRARY_VERSION;
	Gpu::Info block = info;
	// Cleared in the copy, so the file holds 0 here and the caller's block stays as it is.
	block.last_completed = 0;
	Format::Head head{process_id, std::uint32_t(version.size()), std::uint32_t(sizeof(block))};
	std::vector<std::uint8_t> payload;
	append(payload, head);
	append_bytes(payload, version.data(), version.size());
	append(payload, block);

	// The file header goes out bare, without a block header, and HEAD follows only if it was
	// written.
	return _write(&file, sizeof(file), nullptr, 0) && _block(Format::tag_head, payload);
}

bool Writer::content(Digest const &digest, void const *bytes, std::size_t size)
{
	if (_fd < 0)
		return false;
	if (_written.count(digest))
		return true;
	std::vector<std::uint8_t> head;
	// The length counts the fixed part and the contents but not the block header: 100 bytes of
	// contents give 140.
	append(head, block_header(Format::tag_data, sizeof(Format::Data) + size));
	Format::Data data{};
	std::memcpy(data.digest, digest.data(), digest.size());
	data.size = size;
	append(head, data);
	if (!_write(head.data(), head.size(), bytes, size))
		return false;
	// Noted only once the whole block is out, so a digest in the set means that its contents are
	// in the file.
	_written.insert(digest);
	return true;
}

bool Writer::execution(Exec_record const &record)
{
	// The counts and sizes are set from the record itself, whatever the caller left in them, so
	// they agree with the entries and text that follow.
	Format::Exec exec = record.exec;
	exec.mapping_count = std::uint32_t(record.mappings.size());
	exec.mapping_size = sizeof(Format::Mapping);
	exec.text_length = std::uint32_t(record.text.size());
	std::vector<std::uint8_t> payload;
	payload.reserve(sizeof(exec) + record.mappings.size() * sizeof(Format::Mapping) +
	                record.text.size());
	append(payload, exec);
	for (Format::Mapping const &m : record.mappings)
		append(payload, m);
	append_bytes(payload, record.text.data(), record.text.size());
	return _block(Format::tag_exec, payload);
}

bool Writer::registers(std::uint64_t number, Digest const &digest)
{
	Format::Regs regs{};
	regs.number = number;
	std::memcpy(regs.digest, digest.data(), digest.size());
	std::vector<std::uint8_t> payload;
	append(payload, regs);
	return _block(Format::tag_regs, payload);
}

std::string make_directory(std::string const &dir)
{
	if (dir.empty())
		return "empty directory name";
	// Each slash and the end of the name close a prefix to create: "/a/b" makes "/a", then "/a/b".
	// Starting at 1 keeps a leading slash from giving an empty prefix.
	for (std::size_t at = 1; at <= dir.size(); at++) {
		if (at < dir.size() && dir[at] != '/')
			continue;
		std::string const part = dir.substr(0, at);
		if (::mkdir(part.c_str(), 0755) == 0 || errno == EEXIST)
			continue;
		return "cannot create '" + part + "': " + std::strerror(errno);
	}
	// EEXIST also comes back for a name that is a plain file, so this check is what proves the
	// last part a directory. stat follows symbolic links, so a link to a directory passes.
	struct stat st;
	if (::stat(dir.c_str(), &st) != 0)
		return "cannot create '" + dir + "': " + std::strerror(errno);
	if (!S_ISDIR(st.st_mode))
		return "cannot create '" + dir + "': " + std::strerror(ENOTDIR);
	return {};
}

std::string file_in(std::string const &dir, std::uint64_t process_id)
{
	std::string path = dir;
	// For process 7, "out//" gives "out/zil-7.capture".
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	return path + "/zil-" + std::to_string(process_id) + ".capture";
}

} // namespace Orvane::Host::Capture
