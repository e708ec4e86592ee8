/*
 * Host settings: read from the environment on first use, replaceable by
 * the test API. Each getter hands out a copy under the settings lock. The
 * problems of a reading are logged once, after the lock is left (the log
 * itself asks where its lines go).
 */
#include "host/base/settings.h"

#include <climits>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <utility>

#include "orvane/log.h"

namespace
{

using namespace Orvane::Host::Settings;

// 8 GiB, 8589934592 bytes; the ULL matters, as 8 << 30 does not fit a 32-bit int.
constexpr std::uint64_t default_ram_budget = 8ULL << 30;
constexpr std::uint64_t default_gpu_hang_ms = 2500;
/* a default that the host platform derives from the host */
constexpr std::uint64_t host_default = UINT64_MAX;
constexpr std::uint64_t default_gpu_complete_spin_us = 10;
constexpr std::uint64_t default_gpu_engine_spin_us = 8;
constexpr std::uint64_t max_spin_us = 10000;

// One complete reading of the environment. The problems found travel with the values, so that a
// setter can replace a value and drop its problem under the same lock.
struct Values {
	std::string vfs_root;
	bool dev_gpu = true;
	std::uint64_t ram_budget = default_ram_budget;
	std::string sysctl;
	Log_target log_target{Log_target::Kind::standard_error, {}};
	std::uint64_t gpu_hang_ms = default_gpu_hang_ms;
	bool gpu_skip_unsimulated = false;
	// Empty unless the variable gave a number, which lets an explicit 0 differ from no setting.
	std::optional<std::uint64_t> cpu_mappings;
	std::string capture_dir;
	Range capture_execs{1, UINT64_MAX};
	std::uint64_t capture_on_fault = 0;
	std::uint64_t gpu_complete_spin_us = default_gpu_complete_spin_us;
	std::uint64_t gpu_engine_spin_us = default_gpu_engine_spin_us;
	std::uint64_t cap_budget = default_cap_budget;
	std::vector<Problem> problems;

	// Removes every problem recorded under this variable and leaves those of other variables in
	// place.
	void forget_problem(char const *name)
	{
		std::erase_if(problems, [&](Problem const &p) { return p.name == name; });
	}
};

// An unset and an empty TMPDIR both mean /tmp. Trailing slashes go, but a lone "/" stays: for user
// 1000, "/var/tmp//" gives "/var/tmp/orvane-vfs-1000". The user id keeps the default roots of
// different users apart.
std::string default_vfs_root()
{
	char const *value = std::getenv("TMPDIR");
	std::string tmp = value && *value ? value : "/tmp";
	while (tmp.size() > 1 && tmp.back() == '/')
		tmp.pop_back();
	return tmp + "/orvane-vfs-" + std::to_string(::getuid());
}

bool absolute_path(std::string const &text)
{
	// Index 0 of an empty std::string reads as the null character, so empty text is refused
	// without a check of its own.
	return text[0] == '/';
}

/* name=value pairs, each with a name; empty pieces (";;", a last ';') are none */
bool sysctl_pairs(std::string const &text)
{
	std::size_t pos = 0;
	// Each round takes the piece from pos up to the next ';' or the end. "a=1;;b=2" gives the
	// pieces 0 to 3, 4 to 4 (empty, skipped) and 5 to 8; pos then becomes 9, past the size of 8,
	// and the loop ends.
	while (pos <= text.size()) {
		std::size_t end = text.find(';', pos);
		if (end == std::string::npos)
			end = text.size();
		std::size_t const eq = text.find('=', pos);
		// eq == pos is an empty name, as in "=1". eq >= end means that this piece has no '=': the
		// search ran on into a later piece or found nothing, as for the "b" of "a=1;b".
		if (end > pos && (eq == pos || eq >= end))
			return false;
		pos = end + 1;
	}
	return true;
}

bool log_words_or_path(std::string const &text)
{
	// A bare word that is neither stderr nor off is refused, so a misspelt "stder" does not become
	// a file of that name.
	return text == "stderr" || text == "off" || text.find('/') != std::string::npos;
}

bool execution_range(std::string const &text)
{
	return parse_range(text).has_value();
}

// Turns text that log_words_or_path accepts into a target. A relative path is joined to the
// working directory at the time of reading, so a later chdir does not move the log; when that
// directory cannot be had, lines go to standard error.
Log_target log_target_of(std::string const &text)
{
	if (text == "stderr")
		return {Log_target::Kind::standard_error, {}};
	if (text == "off")
		return {Log_target::Kind::off, {}};
	if (text[0] == '/')
		return {Log_target::Kind::file, text};
	char cwd[PATH_MAX];
	if (!::getcwd(cwd, sizeof(cwd)))
		return {Log_target::Kind::standard_error, {}};
	return {Log_target::Kind::file, std::string(cwd) + "/" + text};
}

/* The table of the settings. */
Values from_environment()
{
	Values v;
	Reader r(v.problems);
	v.vfs_root = r.text("ORVANE_VFS_ROOT", default_vfs_root(), absolute_path,
	                    "the absolute path of a directory");
	v.dev_gpu = r.on_off("ORVANE_DEV_GPU", true);
	v.ram_budget = r.size("ORVANE_RAM_BUDGET", default_ram_budget);
	v.sysctl = r.text("ORVANE_SYSCTL", "", sysctl_pairs,
	                  "name=value pairs separated by ';', each with a name");
	v.log_target = log_target_of(r.text("ORVANE_LOG", "stderr", log_words_or_path,
	                                    "stderr, off, or the path of a file with a '/' in it "
	                                    "(such as ./zil.log)"));
	v.gpu_hang_ms =
	        r.number("ORVANE_GPU_HANG_MS", default_gpu_hang_ms, 1, 1ULL << 32, "milliseconds");
	// choice answers with an index into the list: 0 is "fault", 1 is "skip".
	v.gpu_skip_unsimulated = r.choice("ORVANE_GPU_UNSIMULATED", 0, {"fault", "skip"}) == 1;
	std::uint64_t const mappings =
	        r.number("ORVANE_CPU_MAPPINGS", host_default, 0, 1ULL << 31, "mappings");
	// host_default lies far above the upper bound of 1ULL << 31, so it cannot be confused with a
	// number in range; it leaves cpu_mappings empty.
	if (mappings != host_default)
		v.cpu_mappings = mappings;
	v.capture_dir = r.text("ORVANE_CAPTURE", "", nullptr, "the path of a directory");
	std::string const execs = r.text("ORVANE_CAPTURE_EXECS", "1-18446744073709551615",
	                                 execution_range, accepts_range);
	// Dereferenced without a check: execution_range accepts just what parse_range can read, and
	// the default text is itself a range, from 1 to UINT64_MAX.
	v.capture_execs = *parse_range(execs);
	v.capture_on_fault = r.number("ORVANE_CAPTURE_ON_FAULT", 0, 1, 1ULL << 20, "executions");
	v.gpu_complete_spin_us =
	        r.number("ORVANE_GPU_COMPLETE_SPIN_US", default_gpu_complete_spin_us, 0,
	                 max_spin_us, "microseconds");
	v.gpu_engine_spin_us = r.number("ORVANE_GPU_ENGINE_SPIN_US", default_gpu_engine_spin_us, 0,
	                                max_spin_us, "microseconds");
	v.cap_budget =
	        r.number("ORVANE_CAP_BUDGET", default_cap_budget, 1, 1ULL << 32, "capabilities");
	return v;
}

// values is empty until the first getter, setter or reset; the mutex guards it and everything in
// it.
struct State {
	std::mutex mutex;
	std::optional<Values> values;
};

State &state()
{
	static State *s = new State; /* lives past static destruction */
	return *s;
}

// Call it without the settings lock: writing a line asks for log_target, which takes that same
// non-recursive mutex. The values are stored by then, so the nested call does not read the
// environment again.
void log_problems(std::vector<Problem> const &problems)
{
	for (Problem const &p : problems)
		Orvane::error(p.line());
}

/* fn(values) under the lock; the settings are read first if need be, and
 * what cannot be read is logged once the lock is left. */
template <typename FN> auto with_values(FN const &fn)
{
	State &s = state();
	std::vector<Problem> fresh;
	// The lambda bounds the guard's life: fn's result is complete before the lock is released, and
	// the lock is released before log_problems runs.
	auto result = [&] {
		std::lock_guard<std::mutex> guard(s.mutex);
		if (!s.values) {
			// If the reading throws, values stays empty and the next call tries again.
			s.values = from_environment();
			// Copied before fn runs, since a setter's fn may erase a problem that should still be
			// logged, and because s.values may not be touched after the lock.
			fresh = s.values->problems;
		}
		return fn(*s.values);
	}();
	log_problems(fresh);
	return result;
}

/* A getter: a copy of the value. */
template <typename T> T value_of(T Values::*member)
{
	// The lambda's deduced return type is a plain value, so the copy is made under the lock and no
	// reference into the shared state gets out.
	return with_values([&](Values &v) { return v.*member; });
}

/* A setter: the value replaced, the problem of its variable forgotten. */
template <typename T, typename V> void replace(T Values::*member, V &&value, char const *name)
{
	// A setter called first still reads the whole environment, so the other settings get their
	// values too. The new value is stored as given: the checks that from_environment applies do
	// not run here.
	with_values([&](Values &v) {
		v.*member = std::forward<V>(value);
		v.forget_problem(name);
		// with_values keeps fn's result in a variable, so fn cannot return void.
		return 0;
	});
}

} // namespace

namespace Orvane::Host::Settings
{

/* The settings with a plain getter and setter: type, name (of the member,
 * the getter and, after set_, the setter) and the variable behind it. A
 * setter replaces the value and forgets the problem of its variable. */
#define ORVANE_HOST_PLAIN_SETTINGS(X)                                                              \
	X(bool, dev_gpu, "ORVANE_DEV_GPU")                                                         \
	X(std::uint64_t, ram_budget, "ORVANE_RAM_BUDGET")                                          \
	X(std::string, sysctl, "ORVANE_SYSCTL")                                                    \
	X(Log_target, log_target, "ORVANE_LOG")                                                    \
	X(std::uint64_t, gpu_hang_ms, "ORVANE_GPU_HANG_MS")                                        \
	X(bool, gpu_skip_unsimulated, "ORVANE_GPU_UNSIMULATED")                                    \
	X(std::optional<std::uint64_t>, cpu_mappings, "ORVANE_CPU_MAPPINGS")                       \
	X(std::string, capture_dir, "ORVANE_CAPTURE")                                              \
	X(Range, capture_execs, "ORVANE_CAPTURE_EXECS")                                            \
	X(std::uint64_t, capture_on_fault, "ORVANE_CAPTURE_ON_FAULT")                              \
	X(std::uint64_t, gpu_complete_spin_us, "ORVANE_GPU_COMPLETE_SPIN_US")                      \
	X(std::uint64_t, gpu_engine_spin_us, "ORVANE_GPU_ENGINE_SPIN_US")                          \
	X(std::uint64_t, cap_budget, "ORVANE_CAP_BUDGET")

// For dev_gpu this yields bool dev_gpu() and void set_dev_gpu(bool const &value). A new plain
// setting needs a member of the same name in Values, a line in the list and a reading in
// from_environment.
#define ORVANE_HOST_GETTER_AND_SETTER(type, name, variable)                                        \
	type name()                                                                                \
	{                                                                                          \
		return value_of(&Values::name);                                                    \
	}                                                                                          \
	void set_##name(type const &value)                                                         \
	{                                                                                          \
		replace(&Values::name, value, variable);                                           \
	}

ORVANE_HOST_PLAIN_SETTINGS(ORVANE_HOST_GETTER_AND_SETTER)

#undef ORVANE_HOST_GETTER_AND_SETTER
#undef ORVANE_HOST_PLAIN_SETTINGS

std::string vfs_root()
{
	return value_of(&Values::vfs_root);
}

void set_vfs_root(std::string const &path)
{
	// An empty path restores the default, worked out from TMPDIR as it is now and not as it was at
	// the first reading.
	replace(&Values::vfs_root, path.empty() ? default_vfs_root() : path, "ORVANE_VFS_ROOT");
}

// A copy of what is still unreadable: it shrinks as setters replace the variables concerned, and
// platform_status gives -EINVAL while it is not empty.
std::vector<Problem> problems()
{
	return value_of(&Values::problems);
}

// Drops every value set so far and reads the environment anew, even when values exist already;
// problems that persist are logged again.
void reset()
{
	State &s = state();
	std::vector<Problem> fresh;
	{
		std::lock_guard<std::mutex> guard(s.mutex);
		s.values = from_environment();
		fresh = s.values->problems;
	}
	log_problems(fresh);
}

} // namespace Orvane::Host::Settings
