/*
 * The command table's lookup, built at compile time from its data.
 */
#include "host/engine/command_table.h"

#include <cstring>
#include <iterator>

#include "host/engine/command_table_data.h"

namespace Gpu::Command_table
{

// Builds two byte indexes from the command table at compile time, so that a header is looked up
// with one array read. Each key function derives a command's slots from its header, and
// make_index() stores the command's position plus one there, leaving 0 for no command. Client 3
// has its own index.
constexpr std::size_t command_count = std::size(all_commands);
static_assert(command_count < 255, "indexes are bytes");

namespace
{

template <std::size_t N, typename KEYS>
constexpr std::array<std::uint8_t, N> make_index(KEYS const &keys)
{
	std::array<std::uint8_t, N> index{};
	for (std::size_t i = 0; i < command_count; i++)
		keys(all_commands[i], [&](std::size_t key) {
			// A throw reached during constant evaluation fails the build, so clashing commands
			// cannot compile.
			if (index[key])
				throw "two commands share their identifying bits";
			index[key] = std::uint8_t(i + 1);
		});
	return index;
}

constexpr auto client_keys = [](Command const &c, auto const &put) {
	std::uint32_t const client = c.header >> 29;
	if (client == 3)
		return;
	std::uint32_t const key = c.header >> 22;
	if (client == 0) {
		/* bit 22 is no opcode bit of MI commands */
		put(key & ~1u);
		put(key | 1u);
	} else
		put(key);
};

constexpr auto gfx_keys = [](Command const &c, auto const &put) {
	// Header 0x7A000004 has client 3 and goes to slot 0x1A00.
	if (c.header >> 29 == 3)
		put((c.header >> 16) & 0x1FFF);
};

} // namespace

constexpr std::array<std::uint8_t, 1024> by_client_opcode =
        make_index<1024>(client_keys);
constexpr std::array<std::uint8_t, 8192> by_gfx_opcode = make_index<8192>(gfx_keys);

std::span<Command const> commands()
{
	return {all_commands, command_count};
}

std::span<Field const> alu_instruction_fields()
{
	return Data::alu_fields;
}

Command const *named(char const *name)
{
	for (Command const &c : commands())
		if (std::strcmp(c.name, name) == 0)
			return &c;
	return nullptr;
}

std::uint64_t field_value(Field const &field, std::uint32_t const *d, std::uint32_t n,
                          unsigned nth)
{
	std::uint64_t value = 0;
	unsigned const width = field.width() > 64 ? 64 : field.width();
	std::uint32_t const first = field.dword + nth * field.repeat;
	for (unsigned b = 0; b < width; b++) {
		unsigned const bit = field.lo + b;
		std::uint32_t const dword = first + bit / 32;
		// Bits past the command's end stay 0.
		if (dword >= n)
			break;
		// In a field with lo 2, b = 30 reads bit 0 of the second dword and lands in bit 30 of the
		// value.
		value |= std::uint64_t((d[dword] >> (bit % 32)) & 1) << b;
	}
	return value;
}

} // namespace Gpu::Command_table
