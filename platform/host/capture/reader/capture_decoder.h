/*
 * Capture::decode: a batch as the command streamer would meet it, command
 * by command, named and split into fields through the engine's command
 * table. Decoding starts at the batch's address and follows
 * MI_BATCH_BUFFER_START: into a second-level batch and back after its
 * MI_BATCH_BUFFER_END, or on into a chained batch; each target once (a
 * second jump there is told, not followed again). A predicated start is
 * followed all the same and marked, since whether it is taken depends on
 * the predicate registers, which only a replay knows; where a predicated
 * chained start goes on when not taken is decoded after the path that
 * took it ended. A start whose address is GPR0's (indirect) is not
 * followed: decoding does not know the register. Commands that the
 * engine does not execute are decoded all the same. A dword that is no
 * command is given as unknown, and decoding goes on at the next dword.
 * Decoding ends at the first level's MI_BATCH_BUFFER_END, where memory
 * ends, or after as many dwords as the engine reads before it calls a
 * batch hung.
 */
#ifndef ORVANE_HOST_CAPTURE_DECODER_H
#define ORVANE_HOST_CAPTURE_DECODER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/reader/capture_memory.h"
#include "host/engine/command_table.h"

namespace Orvane::Host::Capture
{

struct Decoded_field {
	Gpu::Command_table::Field const *field;
	unsigned nth;    /* repetition of a repeating field, from 0 */
	bool repeating;  /* the field repeats: nth tells which */
	std::uint64_t value;
	char const *value_name; /* of an enumeration, or null */
	bool address;           /* a GPU address: value is the address itself */
	Memory::Range const *mapping; /* that holds the address, or null */
	bool alu;               /* an MI_MATH ALU instruction: see Alu_instruction */
};

/* One MI_MATH ALU instruction dword by the table's names: its opcode and
 * the operands that the opcode uses (two for the loads from a register
 * and the stores, one for LOAD0 and LOAD1, none for the others; both for
 * an opcode the table does not know). A name is null where the table has
 * none for the value. */
struct Alu_instruction {
	std::uint32_t opcode;
	char const *opcode_name;
	unsigned operand_count;
	std::uint32_t operands[2];   /* operand 1, operand 2 */
	char const *operand_names[2];

	explicit Alu_instruction(std::uint32_t dword);

	/* "LOAD SRCA, REG0", "ADD", "unknown 0x7ff 0x1, 0x2"; values without a
	 * name as hex */
	std::string text() const;
};

struct Decoded_command {
	std::uint64_t address; /* of its first dword */
	std::uint64_t start;   /* where the buffer it lies in was entered */
	unsigned level;        /* 0: the batch, 1 and on: second-level batches */
	Gpu::Command_table::Command const *command; /* null: no command */
	std::vector<std::uint32_t> dwords;          /* as many as memory held */
	std::vector<Decoded_field> fields;
	bool at_fault;    /* where the execution's fault or hang stood */
	std::string note; /* what decoding did here, or empty */
	bool predicated;  /* a predicated MI_BATCH_BUFFER_START: followed all the same */
};

/* Decodes from 'start'; 'fault_at' marks the command that holds that
 * address. Calls 'sink' for each command in order. */
void decode(Memory const &memory, std::uint64_t start, std::optional<std::uint64_t> fault_at,
            std::function<void(Decoded_command const &)> const &sink);

/* Whether a field of the table holds a GPU address. */
bool is_address(Gpu::Command_table::Field const &field);

} // namespace Orvane::Host::Capture

#endif
