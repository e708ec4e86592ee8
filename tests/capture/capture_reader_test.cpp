// The capture reader against files made byte by byte: a file it reads, the
// blocks and bytes a later version may add that it skips, and a table of
// broken files, each refused with the offset and the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/capture/capture_format.h"
#include "host/capture/reader/capture_reader.h"

namespace
{

namespace Capture = Orvane::Host::Capture;
namespace Format = Capture::Format;
using Bytes = std::vector<std::uint8_t>;

// Adds raw bytes at the end. The source must not lie inside out, since the resize may move its
// storage.
void append(Bytes &out, void const *bytes, std::size_t size)
{
	std::size_t const at = out.size();
	out.resize(at + size);
	// An empty vector may return a null data(), which memcpy must not be given even for zero
	// bytes. Empty texts and payloads take this way.
	if (size)
		std::memcpy(out.data() + at, bytes, size);
}

// Writes the object as it lies in memory, so T must be trivially copyable, as the Format
// structures used here are.
template <typename T> void put(Bytes &out, T const &value)
{
	append(out, &value, sizeof(T));
}

// The parameter type accepts a literal of exactly four letters plus its terminator, so a tag of
// another length does not compile. The size in the header counts the payload without the header
// itself.
void block(Bytes &out, char const (&tag)[5], Bytes const &payload)
{
	put(out, Format::Block_header{Format::tag(tag), 0, payload.size()});
	append(out, payload.data(), payload.size());
}

/* version 1.0 unless changed */
Bytes file_header(std::uint16_t major = Format::major_version)
{
	// The header takes 16 bytes: the magic, then the major version from byte 8 and the minor
	// version from byte 10. The tests patch those bytes directly.
	Bytes out;
	Format::File_header h{};
	std::memcpy(h.magic, Format::magic, sizeof(h.magic));
	h.major = major;
	h.minor = 0;
	put(out, h);
	return out;
}

Bytes head_payload()
{
	// The fixed part holds the process id 7 and the lengths of the two parts behind it. The
	// version text follows without a terminator, so the reader must go by its length, 5, to find
	// the Gpu::Info.
	Bytes p;
	std::string const version = "1.3.0";
	put(p, Format::Head{7, std::uint32_t(version.size()), sizeof(Gpu::Info)});
	append(p, version.data(), version.size());
	Gpu::Info info{};
	info.chip_id = 0x9A49;
	put(p, info);
	return p;
}

// The default contents of both data_payload and mapping. Their digests therefore match, and one
// DATA block serves every default mapping of a file.
Bytes const contents(64, 0xAB);

// The digest takes the first 32 bytes and the size follows at byte 32, which is the byte the case
// with a wrong size patches.
Bytes data_payload(Bytes const &bytes = contents)
{
	Bytes p;
	Format::Data d{};
	Capture::Digest const digest = Capture::sha256(bytes.data(), bytes.size());
	std::memcpy(d.digest, digest.data(), digest.size());
	d.size = bytes.size();
	put(p, d);
	append(p, bytes.data(), bytes.size());
	return p;
}

// The state before and after has the same digest, as if the batch had changed nothing, so a single
// DATA block satisfies both references.
Format::Mapping mapping(std::uint64_t va, Bytes const &bytes = contents)
{
	Format::Mapping m{};
	m.va = va;
	m.size = bytes.size();
	m.vram_id = 3;
	Capture::Digest const digest = Capture::sha256(bytes.data(), bytes.size());
	std::memcpy(m.before, digest.data(), digest.size());
	std::memcpy(m.after, digest.data(), digest.size());
	return m;
}

// The fixed part, the mapping entries, then the text. The number is always 1, which the REGS cases
// rely on. The entry parameter is the entry size that the block declares, and may differ from the
// real one.
Bytes exec_payload(std::vector<Format::Mapping> const &mappings, std::string const &text = "",
                   std::uint32_t entry = sizeof(Format::Mapping), std::uint32_t status = 0)
{
	Bytes p;
	Format::Exec x{};
	x.number = 1;
	x.session = 2;
	x.seqno = 1;
	x.batch_address = mappings.empty() ? 0 : mappings[0].va;
	x.flags = Format::EXEC_BATCH_MAPPED;
	x.status = status;
	x.mapping_count = std::uint32_t(mappings.size());
	x.mapping_size = entry;
	x.text_length = std::uint32_t(text.size());
	put(p, x);
	for (Format::Mapping const &m : mappings) {
		put(p, m);
		// Pads an entry with zeros up to the declared size: 120 declared against 104 real adds 16
		// bytes. The test avoids an unsigned wrap when the declared size is smaller; the entry is
		// then written whole.
		p.resize(p.size() + (entry > sizeof(m) ? entry - sizeof(m) : 0));
	}
	append(p, text.data(), text.size());
	return p;
}

/* HEAD, DATA, EXEC of one mapping */
Bytes good_file()
{
	// DATA has to come before the EXEC that refers to it, because the reader resolves digests
	// against the blocks it has already read.
	Bytes f = file_header();
	block(f, "HEAD", head_payload());
	block(f, "DATA", data_payload());
	block(f, "EXEC", exec_payload({mapping(0x10000)}, "fault text"));
	return f;
}

TEST(Capture_reader, reads_a_file_of_head_data_and_exec)
{
	Capture::Capture_file const f = Capture::Capture_file::parse(good_file());
	EXPECT_EQ(f.process_id(), 7u);
	EXPECT_EQ(f.library_version(), "1.3.0");
	ASSERT_TRUE(f.info().has_value());
	EXPECT_EQ(f.info()->chip_id, 0x9A49);
	ASSERT_EQ(f.executions().size(), 1u);
	Capture::Capture_file::Execution const &e = f.executions()[0];
	EXPECT_EQ(e.exec.session, 2u);
	EXPECT_EQ(e.text, "fault text");
	ASSERT_EQ(e.mappings.size(), 1u);
	EXPECT_EQ(e.mappings[0].vram_id, 3u);
	// Looks the contents up by the digest in the mapping, the link between the EXEC and DATA
	// blocks.
	auto const c = f.content(e.mappings[0].before);
	ASSERT_TRUE(c.has_value());
	EXPECT_EQ(Bytes(c->bytes, c->bytes + c->size), contents);
	EXPECT_FALSE(e.registers.has_value()); /* a file as version 1.0 wrote it */
}

Bytes register_contents()
{
	Bytes r;
	put(r, Format::Register{0x2600, 9});
	put(r, Format::Register{0x12340, 5});
	return r;
}

// A REGS block holds just the execution's number and the digest of its registers; the (offset,
// value) pairs themselves are in a DATA block.
Bytes regs_payload(std::uint64_t number, Bytes const &bytes = register_contents())
{
	Bytes p;
	Format::Regs regs{};
	regs.number = number;
	Capture::Digest const digest = Capture::sha256(bytes.data(), bytes.size());
	std::memcpy(regs.digest, digest.data(), digest.size());
	put(p, regs);
	return p;
}

TEST(Capture_reader, gives_an_execution_the_registers_of_the_regs_block_before_it)
{
	Bytes f = file_header();
	f[10] = 1; /* REGS came with version 1.1 */
	block(f, "HEAD", head_payload());
	block(f, "DATA", data_payload());
	block(f, "DATA", data_payload(register_contents()));
	// The order matters: the registers' DATA before the REGS that names it, and the REGS directly
	// before the EXEC with the same number, 1.
	block(f, "REGS", regs_payload(1));
	block(f, "EXEC", exec_payload({mapping(0x10000)}));
	Capture::Capture_file const c = Capture::Capture_file::parse(f);
	ASSERT_EQ(c.executions().size(), 1u);
	ASSERT_TRUE(c.executions()[0].registers.has_value());
	std::vector<Format::Register> const &r = *c.executions()[0].registers;
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].offset, 0x2600u);
	EXPECT_EQ(r[0].value, 9u);
	EXPECT_EQ(r[1].offset, 0x12340u);
	EXPECT_EQ(r[1].value, 5u);
}

TEST(Capture_reader, skips_unknown_blocks_and_bytes_a_later_version_adds)
{
	Bytes f = file_header();
	f[10] = 7; /* a later minor version */
	block(f, "HEAD", head_payload());
	// 13 bytes, so the reader must skip by the exact payload size: rounding it to an alignment
	// would miss the next header.
	block(f, "NEWB", Bytes(13, 1));
	block(f, "DATA", data_payload());
	// With entries of 120 bytes the second mapping is found at 0x20000 only if the reader steps by
	// the declared size instead of its own 104.
	Bytes exec = exec_payload({mapping(0x10000), mapping(0x20000)}, "t", 120);
	exec.resize(exec.size() + 5, 0xEE); /* fields after the text */
	block(f, "EXEC", exec);
	Capture::Capture_file const c = Capture::Capture_file::parse(f);
	EXPECT_EQ(c.minor(), 7u);
	ASSERT_EQ(c.executions().size(), 1u);
	ASSERT_EQ(c.executions()[0].mappings.size(), 2u);
	EXPECT_EQ(c.executions()[0].mappings[1].va, 0x20000u);
	EXPECT_EQ(c.executions()[0].text, "t");
}

// The offset is where the reader must place the error, for a bad block the start of its header.
// The reason is a part of the message, not the whole.
struct Broken {
	char const *what;
	Bytes bytes;
	std::uint64_t offset;
	char const *reason;
};

std::vector<Broken> broken_files()
{
	// Where the second and third blocks start: 16 bytes of file header, then for each block 16
	// bytes of block header and its payload. data_at fits whatever block follows HEAD; exec_at
	// holds when the second block is the default DATA.
	std::uint64_t const head_at = 16, data_at = head_at + 16 + head_payload().size(),
	                    exec_at = data_at + 16 + data_payload().size();
	std::vector<Broken> cases;
	// Takes the file by value, so each change is made to a copy and good stays whole for the next
	// case.
	auto with = [](Bytes f, auto const &change) {
		change(f);
		return f;
	};
	// Builds a file from blocks in the order given, with nothing added or checked, so that HEAD
	// can be missing or doubled.
	auto file_of = [](std::vector<std::pair<std::uint32_t, Bytes>> const &blocks) {
		Bytes f = file_header();
		for (auto const &[tag, payload] : blocks) {
			put(f, Format::Block_header{tag, 0, payload.size()});
			append(f, payload.data(), payload.size());
		}
		return f;
	};
	std::uint32_t const HEAD = Format::tag_head, DATA = Format::tag_data, EXEC = Format::tag_exec,
	                    REGS = Format::tag_regs;
	// Claims 128 bytes while its digest still names the 64 bytes of contents.
	Format::Mapping larger = mapping(0x10000);
	larger.size = 128;
	Bytes const good = good_file();
	cases.push_back({"empty", {}, 0, "too short for a capture file header"});
	cases.push_back({"no magic", with(good, [](Bytes &f) { f[0] = 'X'; }), 0,
	                 "not a capture file"});
	cases.push_back({"major 2", with(good, [](Bytes &f) { f[8] = 2; }), 8,
	                 "format version 2.0 not known"});
	cases.push_back({"header only", file_header(), 16, "no HEAD block"});
	// 20 bytes leave the file header and 4 of the 16 bytes of the first block header.
	cases.push_back({"cut in a block header", Bytes(good.begin(), good.begin() + 20), 16,
	                 "block header runs past the end of the file"});
	cases.push_back({"cut in a payload", Bytes(good.begin(), good.end() - 1), exec_at,
	                 "runs past the end of the file"});
	cases.push_back({"DATA first", file_of({{DATA, data_payload()}}), 16,
	                 "first block is not HEAD"});
	cases.push_back({"two HEADs", file_of({{HEAD, head_payload()}, {HEAD, head_payload()}}),
	                 data_at, "second HEAD block"});
	cases.push_back({"HEAD too short", file_of({{HEAD, Bytes(8)}}), 16, "HEAD block too short"});
	cases.push_back({"HEAD's texts too long",
	                 file_of({{HEAD, with(head_payload(), [](Bytes &p) { p[8] = 200; })}}), 16,
	                 "too short for its version and information block"});
	// The block declares 63 bytes but carries 64.
	cases.push_back({"DATA size",
	                 file_of({{HEAD, head_payload()},
	                          {DATA, with(data_payload(), [](Bytes &p) { p[32] = 63; })}}),
	                 data_at, "holds 63 bytes of contents"});
	cases.push_back({"DATA twice",
	                 file_of({{HEAD, head_payload()}, {DATA, data_payload()},
	                          {DATA, data_payload()}}),
	                 exec_at, "a second time"});
	cases.push_back({"EXEC too short",
	                 file_of({{HEAD, head_payload()}, {EXEC, Bytes(63)}}), data_at,
	                 "EXEC block too short"});
	// Refused although the block has no mappings: the declared entry size is checked whatever the
	// count is.
	cases.push_back({"small entries",
	                 file_of({{HEAD, head_payload()},
	                          {EXEC, exec_payload({}, "", 100)}}),
	                 data_at, "mapping entries of 100 bytes, fewer than 104"});
	// Byte 48 is the low byte of the mapping count; it now promises one entry that is not there.
	cases.push_back({"count past the block",
	                 file_of({{HEAD, head_payload()},
	                          {EXEC, with(exec_payload({}), [](Bytes &p) { p[48] = 1; })}}),
	                 data_at, "too short for its 1 mappings and text"});
	cases.push_back({"unknown status",
	                 file_of({{HEAD, head_payload()}, {EXEC, exec_payload({}, "", 104, 3)}}),
	                 data_at, "unknown status 3"});
	cases.push_back({"contents not in the file",
	                 file_of({{HEAD, head_payload()}, {EXEC, exec_payload({mapping(0x10000)})}}),
	                 data_at, "that no DATA block before it holds"});
	cases.push_back({"contents of another size",
	                 file_of({{HEAD, head_payload()},
	                          {DATA, data_payload()},
	                          {EXEC, exec_payload({larger})}}),
	                 exec_at, "of 128 bytes names contents of 64"});
	// The first mapping covers 0x10000 to 0x1003F, so one at 0x10020 shares 32 bytes with it.
	cases.push_back({"overlapping mappings",
	                 file_of({{HEAD, head_payload()},
	                          {DATA, data_payload()},
	                          {EXEC, exec_payload({mapping(0x10000), mapping(0x10020)})}}),
	                 exec_at, "overlaps another or leaves the address space"});
	// Starts 32 bytes below 2^48 and is 64 bytes long, so it ends 32 bytes past the limit.
	cases.push_back({"beyond 48 bits",
	                 file_of({{HEAD, head_payload()},
	                          {DATA, data_payload()},
	                          {EXEC, exec_payload({mapping((1ULL << 48) - 32)})}}),
	                 exec_at, "overlaps another or leaves the address space"});
	Bytes const odd(12, 1);
	// The start of the third block when the second is the DATA of the registers. Adding 16 and
	// sizeof(Regs) gives the place right after the REGS block.
	std::uint64_t const regs_at = data_at + 16 + data_payload(register_contents()).size();
	cases.push_back({"REGS too short", file_of({{HEAD, head_payload()}, {REGS, Bytes(39)}}),
	                 data_at, "REGS block too short"});
	cases.push_back({"registers not in the file",
	                 file_of({{HEAD, head_payload()}, {REGS, regs_payload(1)}}), data_at,
	                 "registers of execution 1 name contents"});
	cases.push_back({"registers not in pairs",
	                 file_of({{HEAD, head_payload()}, {DATA, data_payload(odd)},
	                          {REGS, regs_payload(1, odd)}}),
	                 data_at + 16 + data_payload(odd).size(), "not whole (offset, value) pairs"});
	cases.push_back({"registers of another execution",
	                 file_of({{HEAD, head_payload()}, {DATA, data_payload(register_contents())},
	                          {REGS, regs_payload(4)}, {EXEC, exec_payload({})}}),
	                 regs_at + 16 + sizeof(Format::Regs),
	                 "execution 1 follows the REGS block of execution 4"});
	cases.push_back({"registers twice",
	                 file_of({{HEAD, head_payload()}, {DATA, data_payload(register_contents())},
	                          {REGS, regs_payload(1)}, {REGS, regs_payload(1)}}),
	                 regs_at + 16 + sizeof(Format::Regs), "after those of execution 1"});
	// The error lies at the end of the file, where the EXEC block should have started.
	cases.push_back({"registers without their execution",
	                 file_of({{HEAD, head_payload()}, {DATA, data_payload(register_contents())},
	                          {REGS, regs_payload(1)}}),
	                 regs_at + 16 + sizeof(Format::Regs), "not followed by its EXEC block"});
	return cases;
}

TEST(Capture_reader, refuses_a_broken_file_with_the_offset_and_the_reason)
{
	for (Broken const &b : broken_files()) {
		// A file that is read without an error counts as a failure but does not stop the loop, so
		// one run reports every case that goes wrong, by its name.
		try {
			Capture::Capture_file::parse(b.bytes);
			ADD_FAILURE() << b.what << ": read";
		} catch (Capture::Read_error const &e) {
			EXPECT_EQ(e.offset, b.offset) << b.what << ": " << e.what();
			EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos)
			        << b.what << ": " << e.what();
		}
	}
}

} // namespace
