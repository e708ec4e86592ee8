/*
 * Host settings: read from the environment on first use, replaceable by
 * the test API. Each getter hands out a copy under the settings lock.
 */
#include "host/base/settings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace
{

constexpr std::uint64_t default_ram_budget = 8ULL << 30;

struct Values {
	std::string vfs_root;
	bool dev_gpu = true;
	std::uint64_t ram_budget = default_ram_budget;
	std::string sysctl;
};

std::string env_text(char const *name)
{
	char const *value = std::getenv(name);
	return value ? std::string(value) : std::string();
}

std::string default_vfs_root()
{
	std::string tmp = env_text("TMPDIR");
	if (tmp.empty())
		tmp = "/tmp";
	while (tmp.size() > 1 && tmp.back() == '/')
		tmp.pop_back();
	return tmp + "/orvane-vfs-" + std::to_string(::getuid());
}

/* A decimal byte count; anything else leaves the default. */
std::uint64_t parse_budget(std::string const &text)
{
	if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
		return default_ram_budget;
	errno = 0;
	unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
	if (errno == ERANGE)
		return default_ram_budget;
	return value;
}

Values from_environment()
{
	Values v;
	v.vfs_root = env_text("ORVANE_VFS_ROOT");
	if (v.vfs_root.empty())
		v.vfs_root = default_vfs_root();
	v.dev_gpu = env_text("ORVANE_DEV_GPU") != "0";
	v.ram_budget = parse_budget(env_text("ORVANE_RAM_BUDGET"));
	v.sysctl = env_text("ORVANE_SYSCTL");
	return v;
}

struct State {
	std::mutex mutex;
	std::optional<Values> values;

	Values &get()
	{
		if (!values)
			values = from_environment();
		return *values;
	}
};

State &state()
{
	static State *s = new State; /* lives past static destruction */
	return *s;
}

template <typename FN> auto with_values(FN const &fn)
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return fn(s.get());
}

} // namespace

namespace Orvane::Host::Settings
{

std::string vfs_root()
{
	return with_values([](Values &v) { return v.vfs_root; });
}

bool dev_gpu()
{
	return with_values([](Values &v) { return v.dev_gpu; });
}

std::uint64_t ram_budget()
{
	return with_values([](Values &v) { return v.ram_budget; });
}

std::string sysctl()
{
	return with_values([](Values &v) { return v.sysctl; });
}

void set_vfs_root(std::string const &path)
{
	with_values([&](Values &v) { v.vfs_root = path.empty() ? default_vfs_root() : path; });
}

void set_dev_gpu(bool offered)
{
	with_values([&](Values &v) { v.dev_gpu = offered; });
}

void set_ram_budget(std::uint64_t bytes)
{
	with_values([&](Values &v) { v.ram_budget = bytes; });
}

void set_sysctl(std::string const &pairs)
{
	with_values([&](Values &v) { v.sysctl = pairs; });
}

void reset()
{
	State &s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.values = from_environment();
}

} // namespace Orvane::Host::Settings
