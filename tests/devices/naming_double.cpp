/*
 * Answers the library's device name lookups from a table that, like the lookup count, is shared by
 * the whole process. The constructor fills the table, resets the count and installs the lookup
 * function, and the destructor takes it out again. Two objects must therefore not live at once.
 */
#include "devices/naming_double.h"

#include <cstring>

#include "core/devname.h"
#include "orvane/libc.h"

namespace Zil::Test
{

namespace
{

std::map<std::uint64_t, std::string> table;
unsigned lookup_count;

char *lookup(std::uint64_t dev, std::uint16_t type, char *buf, int len)
{
	// Counted before the checks, so lookups without an answer count too.
	lookup_count++;
	auto it = table.find(dev);
	if (type != ZIL_DEVNAME_CHR || it == table.end() || len <= 0)
		return nullptr;
	std::strncpy(buf, it->second.c_str(), static_cast<std::size_t>(len) - 1);
	// strncpy writes no null when the name fills the buffer.
	buf[len - 1] = '\0';
	return buf;
}

} // namespace

Naming_double::Naming_double(std::map<std::uint64_t, std::string> names)
{
	table = std::move(names);
	lookup_count = 0;
	zil_devname_substitute(lookup);
}

Naming_double::~Naming_double()
{
	zil_devname_substitute(nullptr);
	table.clear();
}

void Naming_double::set(std::uint64_t dev, std::string const &name)
{
	table[dev] = name;
}

unsigned Naming_double::lookups() const
{
	return lookup_count;
}

std::uint64_t devnum(unsigned major, unsigned minor)
{
	return static_cast<std::uint64_t>(orvane_libc_makedev(major, minor));
}

} // namespace Zil::Test
