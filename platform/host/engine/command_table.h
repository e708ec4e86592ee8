/*
 * The command table of the simulated GPU: every command of its render
 * engine and blitter, executed or not, with what identifies it, its length
 * rule, the engine's handler (or none) and its fields. The engine decodes
 * through it; a decoder prints from it.
 *
 * Identification: a dword 'dw0' is the header of command c when
 * (dw0 & c.id_mask) == (c.header & c.id_mask). The client (bits 31-29)
 * picks the masks: MI 0xFF800000, 2D 0xFFC00000, GFX 0xFFFF0000. No two
 * commands match the same dword; a dword that matches none is no command.
 *
 * Length: a command without a length field (length_bits 0) is one dword;
 * otherwise its low length_bits bits hold the total length in dwords minus
 * 2. Length_class tells whether the facts allow only the default length
 * (FIELD), any length (VARIABLE, with the command's own rules), or the
 * command has no field (FIXED).
 *
 * Fields: bit ranges of a field count from bit 0 of its first dword across
 * the little-endian dwords that follow it, so a 48-bit address in dwords 1
 * and 2 reads as dword 1, bits 47-2. A field with 'repeat' N repeats every
 * N dwords until the command ends. Value names are given where the facts
 * name the encodings.
 *
 * Everything here is constant; any thread.
 */
#ifndef ORVANE_HOST_ENGINE_COMMAND_TABLE_H
#define ORVANE_HOST_ENGINE_COMMAND_TABLE_H

#include <array>
#include <cstdint>
#include <span>

namespace Gpu::Command_table
{

/* What the engine does with a command; NONE: not simulated. */
enum class Handler : std::uint8_t {
	NONE,
	NOOP,
	ACCEPT, /* accepted, nothing visible happens */
	USER_INTERRUPT,
	BATCH_BUFFER_END,
	BATCH_BUFFER_START,
	CONDITIONAL_BATCH_BUFFER_END,
	PREDICATE,
	SET_PREDICATE,
	LOAD_REGISTER_IMM,
	LOAD_REGISTER_MEM,
	LOAD_REGISTER_REG,
	STORE_REGISTER_MEM,
	STORE_DATA_IMM,
	COPY_MEM_MEM,
	ATOMIC,
	MATH,
	SEMAPHORE_WAIT,
	FLUSH_DW,
	PIPE_CONTROL,
	COLOR_BLT,
	SRC_COPY_BLT,
};

enum class Length_class : std::uint8_t { FIXED, FIELD, VARIABLE };

enum Engines : std::uint8_t { ENGINE_RENDER = 1, ENGINE_BLITTER = 2 };

struct Value {
	std::uint32_t value;
	char const *name;
};

struct Field {
	char const *name;
	std::uint8_t dword;  /* first dword of the field */
	std::uint8_t hi, lo; /* bit range, from bit 0 of 'dword' on */
	std::uint8_t repeat; /* 0, or the period in dwords of a repeating field */
	Value const *values; /* the named encodings, or null */
	std::uint16_t value_count;

	std::span<Value const> named() const { return {values, value_count}; }
	unsigned width() const { return hi - lo + 1u; }
};

struct Command {
	char const *name;
	std::uint32_t header;  /* dword 0 with every defaulted field set */
	std::uint32_t id_mask; /* the bits that identify the command */
	std::uint8_t length_bits;
	std::uint16_t default_dwords; /* for VARIABLE: the fixed part when no default */
	Length_class length_class;
	std::uint8_t engines; /* Engines */
	Handler handler;
	Field const *field_list;
	std::uint16_t field_count;

	std::span<Field const> fields() const { return {field_list, field_count}; }

	bool matches(std::uint32_t dw0) const { return (dw0 & id_mask) == (header & id_mask); }

	/* Total length in dwords of the command whose header is dw0. */
	std::uint32_t dwords(std::uint32_t dw0) const
	{
		return length_bits ? (dw0 & ((1u << length_bits) - 1)) + 2 : 1;
	}

	bool simulated() const { return handler != Handler::NONE; }
};

/* All commands, MI first, then 2D, then GFX; the order stays. */
std::span<Command const> commands();

/* The fields of one MI_MATH ALU instruction dword. */
std::span<Field const> alu_instruction_fields();

/* The table behind commands() and find(). */
extern Command const all_commands[];

/* Lookup: index + 1 into all_commands, 0 for no command. */
extern std::array<std::uint8_t, 1024> const by_client_opcode; /* clients 0-2: dw0 >> 22 */
extern std::array<std::uint8_t, 8192> const by_gfx_opcode; /* client 3: (dw0 >> 16) & 0x1FFF */

/* The command whose header dw0 is, or null. Constant time, no lock. */
inline Command const *find(std::uint32_t dw0)
{
	std::uint8_t const i = (dw0 >> 29) == 3 ? by_gfx_opcode[(dw0 >> 16) & 0x1FFF]
	                                        : by_client_opcode[dw0 >> 22];
	return i ? &all_commands[i - 1] : nullptr;
}

/* The command of that name, or null. */
Command const *named(char const *name);

/* The value of a field in the command at d (n dwords): the field's bits
 * from its 'nth' repetition, up to 64 of them; 0 for bits past the end. */
std::uint64_t field_value(Field const &field, std::uint32_t const *d, std::uint32_t n,
                          unsigned nth = 0);

} // namespace Gpu::Command_table

#endif
