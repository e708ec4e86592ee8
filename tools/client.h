/*
 * What the command-line programs share: issuing requests to the device
 * through the public C API, and asking the device who it is.
 *
 * Requests go through zilIoctl, like those of any other client of the
 * library. A failing request raises Client::Request_failed with the name of
 * the request and its errno, which the programs print before they exit.
 */
#ifndef ZIL_TOOLS_CLIENT_H
#define ZIL_TOOLS_CLIENT_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <orvane_host.h>
#include <zil.h>
#include <zil_backend.h>
#include <zil_i915.h>

#include "program.h"

namespace Client
{

struct Request_failed {
	char const *request;
	int error;

	std::string message() const
	{
		return std::string(request) + " failed: " + std::strerror(error) + " (errno " +
		       std::to_string(error) + ")";
	}
};

/* The descriptor is not looked at by this platform's backend. */
constexpr int device_fd = -1;

inline void request(unsigned long code, void *arg, char const *name)
{
	errno = 0;
	if (zilIoctl(device_fd, code, arg) != 0)
		throw Request_failed{name, errno ? errno : EIO};
}

#define CLIENT_REQUEST(code, arg) Client::request(code, arg, #code)

/* How the start went: started, or /dev/gpu missing (the requests then fail
 * with EIO, and the failure report adds the hint), or refused. */
enum class Start { started, no_gpu_node, refused };

/* orvane_host_start; a refusal (the main GPU session could not be opened,
 * no quota for it, a setting that cannot be read, a refused VFS root) is
 * printed with the hint that names the setting behind it. */
inline Start start(char const *program)
{
	int const result = orvane_host_start();
	if (result == 0)
		return Start::started;
	if (result == -ENODEV)
		return Start::no_gpu_node;
	if (result == -EINVAL)
		std::fprintf(stderr, "%s: the host platform did not start: a setting cannot be read\n",
		             program);
	else if (result == -EACCES)
		std::fprintf(stderr, "%s: the host platform did not start: its VFS root is refused\n",
		             program);
	else
		std::fprintf(stderr,
		             "%s: zil_init failed: the main GPU session could not be opened (%s)\n",
		             program, std::strerror(-result));
	Program::start_hint(program, -result);
	return Start::refused;
}

/* The failure of a request, and the hint when /dev/gpu was missing. */
inline void report(char const *program, Request_failed const &failure, Start start)
{
	std::fprintf(stderr, "%s: %s\n", program, failure.message().c_str());
	if (start == Start::no_gpu_node)
		Program::start_hint(program, ENODEV);
}

/* Who the device is: the answers of VERSION, GETPARAM and the topology QUERY. */
struct Identity {
	std::string name;
	int version_major, version_minor, version_patchlevel;
	int chip_id, revision;
	int eu_total, subslice_total, slice_mask, subslice_mask;

	/* the topology record as the device wrote it, empty when unknown */
	std::vector<std::uint8_t> topology;

	unsigned max_slices() const { return topology.empty() ? 0 : _u16(2); }
	unsigned max_subslices() const { return topology.empty() ? 0 : _u16(4); }
	unsigned max_eus_per_subslice() const { return topology.empty() ? 0 : _u16(6); }
	unsigned subslice_offset() const { return _u16(8); }
	unsigned subslice_stride() const { return _u16(10); }
	unsigned eu_offset() const { return _u16(12); }
	unsigned eu_stride() const { return _u16(14); }

	/* whether subslice ss of slice s is present */
	bool has_subslice(unsigned s, unsigned ss) const
	{
		std::size_t at = 16 + subslice_offset() + s * subslice_stride() + ss / 8;
		return at < topology.size() && (topology[at] >> (ss % 8)) & 1;
	}

	/* number of EUs present in subslice ss of slice s */
	unsigned eus_of(unsigned s, unsigned ss) const
	{
		unsigned count = 0;
		std::size_t base =
		        16 + eu_offset() + (s * max_subslices() + ss) * std::size_t(eu_stride());
		for (unsigned eu = 0; eu < max_eus_per_subslice(); eu++) {
			std::size_t at = base + eu / 8;
			if (at < topology.size() && (topology[at] >> (eu % 8)) & 1)
				count++;
		}
		return count;
	}

private:
	unsigned _u16(std::size_t at) const
	{
		if (at + 2 > topology.size())
			return 0;
		return unsigned(topology[at]) | unsigned(topology[at + 1]) << 8;
	}
};

inline int getparam(int param, char const *name)
{
	int value = 0;
	zil_i915_getparam gp{};
	gp.param = param;
	gp.value = reinterpret_cast<std::uintptr_t>(&value);
	request(ZIL_IOCTL_I915_GETPARAM, &gp, name);
	return value;
}

inline std::string device_name(Identity &id)
{
	/* The first pass learns the length of the name. The texts that are not
	 * wanted get buffers of our own, so that the device allocates none. */
	char date[1], desc[1];
	zil_version v{};
	v.date = date;
	v.desc = desc;
	CLIENT_REQUEST(ZIL_IOCTL_VERSION, &v);

	if (v.name_len > 4096)
		throw Request_failed{"ZIL_IOCTL_VERSION", EOVERFLOW};
	std::vector<char> name(v.name_len + 1, '\0');
	v.name = name.data();
	CLIENT_REQUEST(ZIL_IOCTL_VERSION, &v);
	id.version_major = v.version_major;
	id.version_minor = v.version_minor;
	id.version_patchlevel = v.version_patchlevel;
	name.back() = '\0';
	return std::string(name.data());
}

/* The topology record; refused when the device has no valid topology. */
inline std::vector<std::uint8_t> topology()
{
	zil_i915_query_item item{};
	item.query_id = ZIL_I915_QUERY_TOPOLOGY_INFO;
	zil_i915_query q{};
	q.num_items = 1;
	q.items_ptr = reinterpret_cast<std::uintptr_t>(&item);
	CLIENT_REQUEST(ZIL_IOCTL_I915_QUERY, &q);
	if (item.length <= 0)
		throw Request_failed{"ZIL_IOCTL_I915_QUERY", EINVAL};

	std::vector<std::uint8_t> record(std::size_t(item.length), 0);
	item.data_ptr = reinterpret_cast<std::uintptr_t>(record.data());
	CLIENT_REQUEST(ZIL_IOCTL_I915_QUERY, &q);
	return record;
}

inline Identity identify()
{
	Identity id{};
	id.name = device_name(id);
	id.chip_id = getparam(ZIL_I915_PARAM_CHIPSET_ID, "ZIL_IOCTL_I915_GETPARAM(chip id)");
	id.revision = getparam(ZIL_I915_PARAM_REVISION, "ZIL_IOCTL_I915_GETPARAM(revision)");
	id.eu_total = getparam(ZIL_I915_PARAM_EU_TOTAL, "ZIL_IOCTL_I915_GETPARAM(EU total)");
	id.subslice_total =
	        getparam(ZIL_I915_PARAM_SUBSLICE_TOTAL, "ZIL_IOCTL_I915_GETPARAM(subslice total)");
	id.slice_mask = getparam(ZIL_I915_PARAM_SLICE_MASK, "ZIL_IOCTL_I915_GETPARAM(slice mask)");
	id.subslice_mask =
	        getparam(ZIL_I915_PARAM_SUBSLICE_MASK, "ZIL_IOCTL_I915_GETPARAM(subslice mask)");
	id.topology = topology();
	return id;
}

/* The topology, one line per slice with the EUs of each subslice. */
inline void print_topology(Identity const &id)
{
	std::printf("topology: %u slice(s) of up to %u subslices with up to %u EUs each\n",
	            id.max_slices(), id.max_subslices(), id.max_eus_per_subslice());
	for (unsigned s = 0; s < id.max_slices(); s++) {
		std::printf("          slice %u, EUs per subslice:", s);
		for (unsigned ss = 0; ss < id.max_subslices(); ss++) {
			if (id.has_subslice(s, ss))
				std::printf(" %u", id.eus_of(s, ss));
			else
				std::printf(" -");
		}
		std::printf("\n");
	}
}

} // namespace Client

#endif
