/*
 * A device-naming test double: while the object lives, the library's
 * lookups of device names (devname_r) answer from its table of device
 * numbers and names instead of the library's own naming, which knows none.
 */
#ifndef ZIL_TEST_DEVICES_NAMING_DOUBLE_H
#define ZIL_TEST_DEVICES_NAMING_DOUBLE_H

#include <cstdint>
#include <map>
#include <string>

namespace Zil::Test
{

class Naming_double
{
public:
	explicit Naming_double(std::map<std::uint64_t, std::string> names);
	~Naming_double();
	Naming_double(Naming_double const &) = delete;
	Naming_double &operator=(Naming_double const &) = delete;

	void set(std::uint64_t dev, std::string const &name);

	/* Number of lookups so far. */
	unsigned lookups() const;
};

/* Device number of (major, minor) in the platform's encoding. */
std::uint64_t devnum(unsigned major, unsigned minor);

} // namespace Zil::Test

#endif
