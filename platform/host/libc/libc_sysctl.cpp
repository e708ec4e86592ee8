/*
 * System variables: the table of the ORVANE_SYSCTL setting, "name=value"
 * pairs separated by ';'. A value that is a decimal number within the int
 * range is an int variable (4 bytes), any other a text with its
 * terminating NUL. When a name appears twice, the later pair holds.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/base/errno_result.h"
#include "host/libc/libc_guard.h"
#include "host/base/settings.h"
#include "orvane/libc.h"

using Orvane::Host::fail_with;

namespace
{

std::optional<std::string> lookup(std::string const &table, char const *name)
{
	std::optional<std::string> found;
	std::size_t pos = 0;
	while (pos <= table.size()) {
		std::size_t end = table.find(';', pos);
		if (end == std::string::npos)
			end = table.size();
		std::string const pair = table.substr(pos, end - pos);
		pos = end + 1;
		std::size_t const eq = pair.find('=');
		if (eq == std::string::npos)
			continue;
		if (pair.compare(0, eq, name) == 0 && eq == std::strlen(name))
			found = pair.substr(eq + 1);
	}
	return found;
}

bool as_int(std::string const &value, int &out)
{
	std::size_t digits = value[0] == '-' ? 1 : 0;
	if (value.size() == digits ||
	    value.find_first_not_of("0123456789", digits) != std::string::npos)
		return false;
	errno = 0;
	long long const v = std::strtoll(value.c_str(), nullptr, 10);
	if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
		return false;
	out = int(v);
	return true;
}

int sysctl_by_name(const char *name, void *oldp, size_t *oldlenp, const void *newp, size_t newlen)
{
	if (!name)
		return fail_with(EFAULT);
	std::optional<std::string> const value = lookup(Orvane::Host::Settings::sysctl(), name);
	if (!value || !*name)
		return fail_with(ENOENT);
	if (newp || newlen)
		return fail_with(EPERM); /* the variables are read-only */

	int number = 0;
	void const *data;
	std::size_t size;
	int const saved = errno;
	if (!value->empty() && as_int(*value, number)) {
		data = &number;
		size = sizeof(number);
	} else {
		data = value->c_str();
		size = value->size() + 1;
	}
	errno = saved;

	if (!oldlenp)
		return oldp ? fail_with(EINVAL) : 0;
	if (!oldp) {
		*oldlenp = size;
		return 0;
	}
	if (*oldlenp < size) {
		/* what fits, and the answer that the buffer was too small */
		std::memcpy(oldp, data, *oldlenp);
		return fail_with(ENOMEM);
	}
	std::memcpy(oldp, data, size);
	*oldlenp = size;
	return 0;
}

} // namespace

extern "C" int orvane_libc_sysctlbyname(const char *name, void *oldp, size_t *oldlenp,
                                        const void *newp, size_t newlen)
{
	return Orvane::Host::libc_guarded(
	        -1, [&] { return sysctl_by_name(name, oldp, oldlenp, newp, newlen); });
}
