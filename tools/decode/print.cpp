/*
 * Formats what the capture reader and decoder deliver, either as indented text or as one JSON
 * object per command. The two command printers read the same decoded fields but differ in what
 * they keep: text picks the most telling form of a value, while JSON always gives the number and
 * adds names, mappings and marks as extra keys. Nothing is kept between calls, so the order of the
 * output is the order in which the caller calls.
 */
#include "print.h"

#include "../capture_args.h"

namespace Decode
{

namespace
{

using Capture_args::hex;
namespace Format = Capture::Format;

/* "mapping 0x... + 0x..." of an address, or "unmapped" */
std::string where(Capture::Decoded_field const &f)
{
	// A field can hold an address that lies in no mapping of the execution, so the pointer has to
	// be tested before use.
	if (!f.mapping)
		return "unmapped";
	// The value passes through in_space before the base is subtracted, just as for mapping_offset
	// in print_json, so both outputs show the same offset.
	return "mapping " + hex(f.mapping->va) + " + " +
	       hex(Capture::in_space(f.value) - f.mapping->va);
}

std::string field_name(Capture::Decoded_field const &f)
{
	std::string name = f.field->name;
	// Only repeating fields carry an index; print_json puts the same number under a key of its
	// own.
	if (f.repeating)
		name += " [" + std::to_string(f.nth) + "]";
	return name;
}

std::string json_text(std::string const &text)
{
	std::string out = "\"";
	for (unsigned char c : text) {
		if (c == '"' || c == '\\') {
			out += '\\';
			out += char(c);
		} else if (c < 0x20 || c >= 0x7F) {
			// An escape takes six characters and the terminating null, seven bytes in all.
			char esc[8];
			std::snprintf(esc, sizeof(esc), "\\u%04x", c);
			out += esc;
		} else
			out += char(c);
	}
	return out + "\"";
}

/* {"opcode":"LOAD","operands":["SRCA","REG0"]}, numbers where the table
 * has no name */
std::string alu_json(Capture::Alu_instruction const &a)
{
	std::string out = "{\"opcode\":";
	out += a.opcode_name ? json_text(a.opcode_name) : std::to_string(a.opcode);
	out += ",\"operands\":[";
	for (unsigned i = 0; i < a.operand_count; i++) {
		out += i ? "," : "";
		out += a.operand_names[i] ? json_text(a.operand_names[i]) : std::to_string(a.operands[i]);
	}
	return out + "]}";
}

} // namespace

void print_header(std::FILE *out, std::string const &path, Capture::Capture_file const &file)
{
	std::fprintf(out, "capture %s: format %u.%u, library %s, process %llu\n", path.c_str(),
	             file.major(), file.minor(), file.library_version().c_str(),
	             (unsigned long long)file.process_id());
	// A capture without device information simply has no device line.
	if (std::optional<Gpu::Info> const info = file.info())
		std::fprintf(out, "device: chip id 0x%04x, revision %u, %u EUs, timestamp %u Hz\n",
		             info->chip_id, info->revision, info->eu_total, info->clock_frequency);
}

void print_execution(std::FILE *out, Capture::Capture_file::Execution const &e,
                     Capture::Memory const &memory)
{
	Format::Exec const &x = e.exec;
	std::fprintf(out, "\nexecution %llu: context %llu, seqno %llu, ", (unsigned long long)x.number,
	             (unsigned long long)x.session, (unsigned long long)x.seqno);
	// The order matters: the batch address is printed and looked up only once the execution is
	// known to be neither refused nor without a mapped batch.
	if (e.refused())
		std::fprintf(out, "refused");
	else if (!e.batch_mapped())
		std::fprintf(out, "batch not mapped");
	else {
		std::fprintf(out, "batch %s", hex(x.batch_address).c_str());
		if (Capture::Memory::Range const *r = memory.find(x.batch_address))
			std::fprintf(out, " (mapping %s + %s)", hex(r->va).c_str(),
			             hex(x.batch_address - r->va).c_str());
	}
	std::fprintf(out, ", %s", Capture::status_name(x.status));
	if (!e.text.empty())
		std::fprintf(out, ": %s", e.text.c_str());
	std::fprintf(out, "\n");
	if (x.flags & Format::EXEC_CONTENTS_AFTER)
		std::fprintf(out, "  (an error state: contents as the fault left them)\n");
	// Registers are optional in an execution, so their presence is tested before the loop.
	if (e.registers)
		for (Format::Register const &r : *e.registers)
			std::fprintf(out, "  register %s: %s\n", hex(r.offset).c_str(), hex(r.value).c_str());
	for (Format::Mapping const &m : e.mappings)
		std::fprintf(out, "  mapping %s, %s bytes, VRAM %llu + %s%s%s\n", hex(m.va).c_str(),
		             hex(m.size).c_str(), (unsigned long long)m.vram_id,
		             hex(m.vram_offset).c_str(),
		             m.flags & Format::MAPPING_READ_ONLY ? ", read-only" : "",
		             m.flags & Format::MAPPING_NO_CONTENTS ? ", contents not kept" : "");
}

void print_command(std::FILE *out, Capture::Decoded_command const &c, std::string const &fault)
{
	// Two more spaces per level: a command at level 0 starts in column 2, one at level 1 in column
	// 4.
	std::string const indent(2 + 2 * c.level, ' ');
	// An entry without dwords consists of its note alone. Returning here also protects the read of
	// dwords[0] for unknown commands below.
	if (c.dwords.empty()) {
		std::fprintf(out, "%s%s\n", indent.c_str(), c.note.c_str());
		return;
	}
	std::fprintf(out, "%s%s +%s  ", indent.c_str(), hex(c.address).c_str(),
	             hex(c.address - c.start).c_str());
	if (c.command)
		std::fprintf(out, "%s (%zu dwords)", c.command->name, c.dwords.size());
	else
		std::fprintf(out, "unknown 0x%08x", c.dwords[0]);
	if (!c.note.empty() && c.command)
		std::fprintf(out, ": %s", c.note.c_str());
	if (c.at_fault)
		std::fprintf(out, "  <== %s", fault.c_str());
	std::fprintf(out, "\n");
	// The first form that fits wins: address with its mapping, ALU instruction, named value, then
	// the bare number. Bare numbers are in hexadecimal when the field is wider than 4, so 12 stays
	// 12 in a field of width 4.
	for (Capture::Decoded_field const &f : c.fields) {
		std::fprintf(out, "%s    %s: ", indent.c_str(), field_name(f).c_str());
		if (f.address)
			std::fprintf(out, "%s (%s)\n", hex(f.value).c_str(), where(f).c_str());
		else if (f.alu)
			std::fprintf(out, "%s (0x%08llx)\n",
			             Capture::Alu_instruction(std::uint32_t(f.value)).text().c_str(),
			             (unsigned long long)f.value);
		else if (f.value_name)
			std::fprintf(out, "%s (%llu)\n", f.value_name, (unsigned long long)f.value);
		else if (f.field->width() > 4)
			std::fprintf(out, "%s\n", hex(f.value).c_str());
		else
			std::fprintf(out, "%llu\n", (unsigned long long)f.value);
	}
}

void print_json(std::FILE *out, std::uint64_t execution, Capture::Decoded_command const &c,
                std::string const &fault)
{
	std::string line = "{";
	// Executions count from 1, so 0 is free to mean a bare batch, which gets no execution key.
	if (execution)
		line += "\"execution\":" + std::to_string(execution) + ",";
	line += "\"address\":" + json_text(hex(c.address)) +
	        ",\"offset\":" + std::to_string(c.address - c.start) +
	        ",\"level\":" + std::to_string(c.level) + ",\"name\":";
	// A null name marks an entry that has no dwords, whereas "unknown" marks dwords that the
	// command table does not know.
	line += c.command ? json_text(c.command->name) : std::string(c.dwords.empty() ? "null" : "\"unknown\"");
	line += ",\"dwords\":[";
	for (std::size_t i = 0; i < c.dwords.size(); i++)
		line += (i ? "," : "") + std::to_string(c.dwords[i]);
	line += "],\"fields\":[";
	bool first = true;
	for (Capture::Decoded_field const &f : c.fields) {
		line += first ? "{" : ",{";
		first = false;
		line += "\"name\":" + json_text(f.field->name);
		if (f.repeating)
			line += ",\"index\":" + std::to_string(f.nth);
		line += ",\"value\":" + std::to_string(f.value);
		if (f.value_name)
			line += ",\"enum\":" + json_text(f.value_name);
		if (f.alu)
			line += ",\"alu\":" + alu_json(Capture::Alu_instruction(std::uint32_t(f.value)));
		// The mapping key has three states: a string for a mapped address, null for an unmapped
		// one, and absent when the field is no address.
		if (f.address && f.mapping)
			line += ",\"mapping\":" + json_text(hex(f.mapping->va)) + ",\"mapping_offset\":" +
			        std::to_string(Capture::in_space(f.value) - f.mapping->va);
		else if (f.address)
			line += ",\"mapping\":null";
		line += "}";
	}
	line += "]";
	if (c.predicated)
		line += ",\"predicated\":true";
	if (c.at_fault)
		line += ",\"fault\":" + json_text(fault);
	if (!c.note.empty())
		line += ",\"note\":" + json_text(c.note);
	line += "}\n";
	std::fputs(line.c_str(), out);
}

} // namespace Decode
