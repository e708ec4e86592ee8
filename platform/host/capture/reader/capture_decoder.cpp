/*
 * Decoding batches through the command table.
 */
#include "host/capture/reader/capture_decoder.h"

#include <array>
#include <deque>
#include <set>
#include <string_view>

namespace Orvane::Host::Capture
{

namespace
{

namespace Table = Gpu::Command_table;

constexpr std::uint64_t max_dwords = 1ULL << 20; /* as the engine's hang check */
// Levels 0 to 2: a call from level 2 is noted but not entered, which keeps the index into the
// return array in range.
constexpr unsigned max_levels = 3;
constexpr std::uint32_t max_command_dwords = 0xFFFF + 2; /* the widest length field */

char const *name_of(Table::Field const &field, std::uint64_t value)
{
	for (Table::Value const &v : field.named())
		if (v.value == value)
			return v.name;
	return nullptr;
}

/* Repetitions of a field in a command of n dwords. */
unsigned repetitions(Table::Field const &field, std::uint32_t n)
{
	// Without this test the unsigned subtraction below could wrap. A field at dword 1 repeating
	// every 2 dwords in a command of 6 gives (6 - 1 - 1) / 2 + 1 = 3 repetitions, at dwords 1, 3
	// and 5.
	if (field.dword >= n)
		return 0;
	return field.repeat ? (n - field.dword - 1) / field.repeat + 1 : 1;
}

void split(Memory const &memory, Decoded_command &c)
{
	// Counts the dwords that memory held, not the command's nominal length, so a command cut short
	// gets only the fields that start within what was read.
	std::uint32_t const n = std::uint32_t(c.dwords.size());
	for (Table::Field const &f : c.command->fields()) {
		unsigned const count = repetitions(f, n);
		for (unsigned nth = 0; nth < count; nth++) {
			Decoded_field d{&f,      nth,          f.repeat != 0,
			                Table::field_value(f, c.dwords.data(), n, nth),
			                nullptr, is_address(f), nullptr,
			                c.command->handler == Table::Handler::MATH &&
			                        std::string_view(f.name) == "Instruction"};
			if (d.address) {
				// The field's value lacks the bits below lo; shifting restores the byte address.
				// With lo 2, 0x400 becomes 0x1000.
				d.value <<= f.lo;
				d.mapping = memory.find(d.value);
			} else
				d.value_name = name_of(f, d.value);
			c.fields.push_back(d);
		}
	}
}

// The first field of that name wins. A 0 may also mean that the command has no such field, so
// callers compare with 1 or use the value only where the field belongs to the command.
std::uint64_t value_of(Decoded_command const &c, std::string_view name)
{
	for (Decoded_field const &f : c.fields)
		if (name == f.field->name)
			return f.value;
	return 0;
}

/* The ALU instruction's fields: operand 2, operand 1, opcode. */
Table::Field const &alu_field(unsigned i)
{
	return Table::alu_instruction_fields()[i];
}

} // namespace

Alu_instruction::Alu_instruction(std::uint32_t dword)
{
	std::uint32_t const d[] = {dword};
	opcode = std::uint32_t(Table::field_value(alu_field(2), d, 1));
	opcode_name = name_of(alu_field(2), opcode);
	for (unsigned i = 0; i < 2; i++) {
		// The table lists operand 2 before operand 1, so 1 - i puts operand 1 into slot 0.
		operands[i] = std::uint32_t(Table::field_value(alu_field(1 - i), d, 1));
		operand_names[i] = name_of(alu_field(1 - i), operands[i]);
	}
	std::string_view const name = opcode_name ? opcode_name : "";
	if (!opcode_name || name == "LOAD" || name == "LOADINV" || name == "STORE" ||
	    name == "STOREINV")
		operand_count = 2;
	else if (name == "LOAD0" || name == "LOAD1")
		operand_count = 1;
	else
		operand_count = 0;
}

std::string Alu_instruction::text() const
{
	std::string out = opcode_name ? opcode_name : "unknown " + hex(opcode);
	for (unsigned i = 0; i < operand_count; i++)
		out += (i ? ", " : " ") + (operand_names[i] ? std::string(operand_names[i]) : hex(operands[i]));
	return out;
}

bool is_address(Table::Field const &field)
{
	std::string_view const name = field.name;
	std::string_view const suffix = "Address";
	// The name alone is not enough: the field must also reach into a second dword. The size test
	// comes before substr(), whose start would otherwise wrap and throw.
	return field.hi >= 32 && name.size() >= suffix.size() &&
	       name.substr(name.size() - suffix.size()) == suffix;
}

void decode(Memory const &memory, std::uint64_t start, std::optional<std::uint64_t> fault_at,
            std::function<void(Decoded_command const &)> const &sink)
{
	std::uint64_t at = in_space(start);
	struct Return {
		std::uint64_t at, start;
	};
	std::array<Return, max_levels> returns{};
	std::uint64_t entered = at;
	unsigned level = 0;
	std::uint64_t dwords = 0;
	// Holds the places already entered or queued, the start included, so that a batch chaining
	// back to itself ends instead of running until the dword limit.
	std::set<std::uint64_t> jumped{at};

	/* where a predicated chained start goes on when it is not taken:
	 * decoded once the path that took it ended */
	struct Fall_through {
		std::uint64_t at, entered;
		unsigned level;
		std::array<Return, max_levels> returns;
		std::uint64_t from; /* the start's address */
	};
	std::deque<Fall_through> pending;
	std::string resumed; /* the note of the first command after a resume */
	// Takes up the oldest place left waiting, with the level and return addresses saved there,
	// since the path followed meanwhile may have overwritten them. Answers false when none is
	// left.
	auto const resume = [&] {
		if (pending.empty())
			return false;
		Fall_through const f = pending.front();
		pending.pop_front();
		at = f.at;
		entered = f.entered;
		level = f.level;
		returns = f.returns;
		resumed = "where the predicated MI_BATCH_BUFFER_START at " + hex(f.from) +
		          " goes on when it is not taken";
		return true;
	};

	for (;;) {
		Decoded_command c{at, entered, level, nullptr, {}, {}, false, {}, false};
		std::optional<std::uint32_t> const header = memory.dword(at);
		if (!header) {
			c.note = "no memory at " + hex(at) + ": decoding ends";
			sink(c);
			if (resume())
				continue;
			return;
		}
		c.command = Table::find(*header);
		std::uint32_t const n = c.command ? c.command->dwords(*header) : 1;
		for (std::uint32_t i = 0; i < n && i < max_command_dwords; i++) {
			std::optional<std::uint32_t> const d = memory.dword(at + 4 * i);
			if (!d)
				break;
			c.dwords.push_back(*d);
		}
		// The order of the tests keeps the subtraction from wrapping. A command of 3 dwords at
		// 0x1000 is marked for faults from 0x1000 to 0x100b.
		if (fault_at && in_space(*fault_at) >= at && in_space(*fault_at) - at < 4 * n)
			c.at_fault = true;
		if (c.command)
			split(memory, c);
		else
			c.note = "unknown";
		dwords += n;
		bool const whole = c.dwords.size() == n;
		if (!whole)
			c.note = "runs past the end of its memory";

		using Table::Handler;
		Handler const handler = c.command ? c.command->handler : Handler::NONE;
		// A command cut short ends its path: its fields may be incomplete, so the jump handling
		// below is skipped as well.
		bool end = !whole;
		std::uint64_t const after = at + 4 * std::uint64_t(n);
		std::uint64_t next = after;
		if (whole && handler == Handler::BATCH_BUFFER_END) {
			if (level == 0)
				end = true;
			else {
				--level;
				next = returns[level].at;
				entered = returns[level].start;
			}
		} else if (whole && handler == Handler::BATCH_BUFFER_START) {
			bool const second = value_of(c, "Second Level Batch Buffer") == 1;
			c.predicated = value_of(c, "Predication Enable") == 1;
			// Only a chain needs this, as a call comes back to 'after' by itself. Entering the
			// address in 'jumped' queues it once and keeps a later jump from decoding it a second
			// time.
			if (c.predicated && !second && jumped.insert(in_space(after)).second)
				pending.push_back({in_space(after), entered, level, returns, at});
			if (value_of(c, "Indirect Address Enable") == 1) {
				c.note = "jumps to the address in GPR0, which decoding does not know: "
				         "not followed";
				end = !second; /* a call returns here */
			} else {
				std::uint64_t const target =
				        in_space(value_of(c, "Batch Buffer Start Address"));
				if (!jumped.insert(target).second)
					c.note = "jumps to " + hex(target) + ", decoded above";
				else if (second && level + 1 >= max_levels)
					c.note = "calls " + hex(target) + " beyond " +
					         std::to_string(max_levels) + " levels";
				else {
					// The slot is filled before the level rises, matching the decrement at the
					// batch end: a call from level 0 fills returns[0] and runs at level 1, and its
					// end drops to 0 and reads returns[0]. A chain touches neither, so the end of
					// a chained buffer still returns to the original caller.
					if (second)
						returns[level++] = {next, entered};
					next = entered = target;
				}
				// An empty note means that the jump was made. A chain not made ends the path,
				// while a call not made goes on right after the start command.
				if (!second && c.note.empty())
					c.note = "chains to " + hex(target);
				else if (!second)
					end = true; /* a chain to where decoding was */
			}
			if (c.predicated)
				c.note = "predicated, taken only when the predicate holds (decoding "
				         "does not know it): followed" +
				         (c.note.empty() ? std::string() : "; " + c.note);
		}
		if (!resumed.empty()) {
			// Added last, because the assignments above would overwrite it.
			c.note = resumed + (c.note.empty() ? std::string() : "; " + c.note);
			resumed.clear();
		}
		// The count carries on across resumed paths. Reaching the limit in mid-path stops decoding
		// altogether, even with places still waiting.
		bool const budget = !end && dwords >= max_dwords;
		if (budget) {
			c.note = "decoding ends after " + std::to_string(max_dwords) + " dwords";
			end = true;
		}
		sink(c);
		// A successful resume() has already set 'at', so 'next' counts only while the path goes
		// on.
		if (end && (budget || !resume()))
			return;
		if (!end)
			at = in_space(next);
	}
}

} // namespace Orvane::Host::Capture
