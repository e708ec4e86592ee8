/*
 * The byte layout of a capture file (docs/capture-format.md tells the
 * whole story). Little-endian throughout; every fixed part below is
 * written and read as it lies in memory, so these layouts are the format.
 *
 *   file header   magic, major and minor version
 *   blocks        each a block header (tag, flags, payload length) and
 *                 its payload; a reader skips blocks whose tag it does not
 *                 know, and bytes at the end of a payload past the fields
 *                 it knows
 *
 * Blocks of version 1.0:
 *   HEAD  once, first: process id, library version, GPU information block
 *   DATA  contents: SHA-256 digest, size, bytes; each digest once a file,
 *         before the first EXEC that names it
 *   EXEC  one execution: its fixed part, its mappings, its fault text
 * Added by version 1.1:
 *   REGS  right before an EXEC: the context's registers before it, as the
 *         digest of a DATA block of (offset, value) dword pairs
 */
#ifndef ORVANE_HOST_CAPTURE_FORMAT_H
#define ORVANE_HOST_CAPTURE_FORMAT_H

#include <bit>
#include <cstddef>
#include <cstdint>

namespace Orvane::Host::Capture::Format
{

static_assert(std::endian::native == std::endian::little,
              "capture files are little-endian as they lie in memory");

constexpr char magic[8] = {'O', 'R', 'V', 'C', 'A', 'P', 'T', '\n'};
constexpr std::uint16_t major_version = 1;
constexpr std::uint16_t minor_version = 1;

struct File_header {
	char magic[8];
	std::uint16_t major;
	std::uint16_t minor;
	std::uint32_t reserved; /* 0 */
};
static_assert(sizeof(File_header) == 16);
static_assert(offsetof(File_header, major) == 8);
static_assert(offsetof(File_header, minor) == 10);

/* Four ASCII letters, in file order. */
constexpr std::uint32_t tag(char const (&letters)[5])
{
	return std::uint32_t(std::uint8_t(letters[0])) | std::uint32_t(std::uint8_t(letters[1])) << 8 |
	       std::uint32_t(std::uint8_t(letters[2])) << 16 |
	       std::uint32_t(std::uint8_t(letters[3])) << 24;
}

constexpr std::uint32_t tag_head = tag("HEAD");
constexpr std::uint32_t tag_data = tag("DATA");
constexpr std::uint32_t tag_exec = tag("EXEC");
constexpr std::uint32_t tag_regs = tag("REGS");

struct Block_header {
	std::uint32_t tag;
	std::uint32_t flags;  /* 0; none defined */
	std::uint64_t length; /* payload bytes after this header */
};
static_assert(sizeof(Block_header) == 16);
static_assert(offsetof(Block_header, length) == 8);

/* HEAD: this, then the library version's bytes, then the information
 * block's bytes. */
struct Head {
	std::uint64_t process_id;
	std::uint32_t version_length;
	std::uint32_t info_size;
};
static_assert(sizeof(Head) == 16);

using Digest_bytes = std::uint8_t[32];

/* DATA: this, then 'size' bytes of contents. */
struct Data {
	Digest_bytes digest;
	std::uint64_t size;
};
static_assert(sizeof(Data) == 40);
static_assert(offsetof(Data, size) == 32);

/* EXEC's fixed part */
enum Exec_flags : std::uint32_t {
	EXEC_BATCH_MAPPED = 1u << 0,    /* batch_address holds where the batch starts */
	EXEC_REFUSED = 1u << 1,         /* the submission itself was faulty: nothing ran */
	EXEC_FAULT_ADDRESS = 1u << 2,   /* fault_address holds where the fault stood */
	EXEC_CONTENTS_AFTER = 1u << 3,  /* an error state: 'before' holds the contents
	                                   as the fault left them */
};

enum Exec_status : std::uint32_t {
	STATUS_COMPLETED = 0,
	STATUS_FAULT = 1,
	STATUS_HANG = 2,
};

struct Exec {
	std::uint64_t number;  /* from 1, in the order the engine ran them */
	std::uint64_t session; /* the context: its GPU session's id */
	std::uint64_t seqno;
	std::uint64_t batch_address;
	std::uint64_t fault_address;
	std::uint32_t flags;  /* Exec_flags */
	std::uint32_t status; /* Exec_status */
	std::uint32_t mapping_count;
	std::uint32_t mapping_size; /* bytes per mapping entry, at least sizeof(Mapping) */
	std::uint32_t text_length;  /* fault or hang text after the entries */
	std::uint32_t reserved;     /* 0 */
};
static_assert(sizeof(Exec) == 64);
static_assert(offsetof(Exec, flags) == 40);
static_assert(offsetof(Exec, mapping_count) == 48);
static_assert(offsetof(Exec, text_length) == 56);

enum Mapping_flags : std::uint32_t {
	MAPPING_READ_ONLY = 1u << 0,
	MAPPING_NO_CONTENTS = 1u << 1, /* contents not kept: digests are zero */
};

struct Mapping {
	std::uint64_t va;
	std::uint64_t size;
	std::uint64_t vram_id;
	std::uint64_t vram_offset;
	std::uint32_t flags;    /* Mapping_flags */
	std::uint32_t reserved; /* 0 */
	Digest_bytes before;
	Digest_bytes after;
};
static_assert(sizeof(Mapping) == 104);
static_assert(offsetof(Mapping, vram_offset) == 24);
static_assert(offsetof(Mapping, flags) == 32);
static_assert(offsetof(Mapping, before) == 40);
static_assert(offsetof(Mapping, after) == 72);

/* REGS (1.1): the register state of the context before the execution
 * 'number', the EXEC block right after it. The DATA block of the digest
 * holds Register entries: every register that held other than 0. */
struct Regs {
	std::uint64_t number;
	Digest_bytes digest;
};
static_assert(sizeof(Regs) == 40);
static_assert(offsetof(Regs, digest) == 8);

struct Register {
	std::uint32_t offset; /* MMIO offset */
	std::uint32_t value;
};
static_assert(sizeof(Register) == 8);

} // namespace Orvane::Host::Capture::Format

#endif
