/*
 * zil-info: what the device reports through libzil: its name and version,
 * every device parameter it answers, the aperture, the topology and the
 * address space of a context.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <zil_backend.h>

#include "../client.h"

namespace
{

char const *const program = "zil-info";

// One row of the parameter list: the number sent to the device and the label printed beside its
// answer.
struct Param {
	int number;
	char const *meaning;
};

// Printed in this order. A parameter that the device does not answer costs only a "not available"
// line, so a new row needs no change elsewhere.
Param const params[] = {
        {ZIL_I915_PARAM_CHIPSET_ID, "chip id"},
        {ZIL_I915_PARAM_HAS_EXECBUF2, "has execbuffer2"},
        {ZIL_I915_PARAM_HAS_BSD, "has BSD ring"},
        {ZIL_I915_PARAM_HAS_BLT, "has blitter ring"},
        {ZIL_I915_PARAM_HAS_RELAXED_FENCING, "has relaxed fencing"},
        {ZIL_I915_PARAM_HAS_RELAXED_DELTA, "has relaxed delta"},
        {ZIL_I915_PARAM_HAS_LLC, "has LLC"},
        {ZIL_I915_PARAM_HAS_WAIT_TIMEOUT, "has wait timeout"},
        {ZIL_I915_PARAM_HAS_VEBOX, "has video enhancement ring"},
        {ZIL_I915_PARAM_REVISION, "revision"},
        {ZIL_I915_PARAM_SUBSLICE_TOTAL, "subslice total"},
        {ZIL_I915_PARAM_EU_TOTAL, "EU total"},
        {ZIL_I915_PARAM_HAS_RESOURCE_STREAMER, "has resource streamer"},
        {ZIL_I915_PARAM_MMAP_GTT_VERSION, "GTT map version"},
        {ZIL_I915_PARAM_SLICE_MASK, "slice mask"},
        {ZIL_I915_PARAM_SUBSLICE_MASK, "subslice mask"},
        {ZIL_I915_PARAM_HAS_CONTEXT_ISOLATION, "has context isolation"},
        {ZIL_I915_PARAM_CS_TIMESTAMP_FREQUENCY, "timestamp frequency"},
        {ZIL_I915_PARAM_PERF_REVISION, "perf revision"},
        {ZIL_I915_PARAM_HAS_USERPTR_PROBE, "has userptr probe"},
        {ZIL_I915_PARAM_PXP_STATUS, "protected content"},
};

void usage(std::FILE *out)
{
	std::fprintf(out,
	             "Usage: %s [-h | -V]\n"
	             "Shows what the GPU device reports through libzil.\n"
	             "\n"
	             "  -h, --help     show this text\n"
	             "  -V, --version  show the version of zil-info and libzil\n"
	             "\n"
	             "Exits with 0 when everything was shown, 1 when a request that every\n"
	             "device answers fails, 2 for wrong arguments.\n",
	             program);
}

// Calls zilIoctl directly instead of CLIENT_REQUEST, because a refused parameter is a result to
// show here and must not end the program.
void print_params()
{
	std::printf("parameters:\n");
	for (Param const &p : params) {
		int value = 0;
		zil_i915_getparam gp{};
		gp.param = p.number;
		// The answer arrives through this address and not in gp itself, so value is printed only
		// after a successful request.
		gp.value = reinterpret_cast<std::uintptr_t>(&value);
		// Cleared so that a failure cannot be explained with the error of an earlier call.
		errno = 0;
		if (zilIoctl(Client::device_fd, ZIL_IOCTL_I915_GETPARAM, &gp) == 0)
			std::printf("  %2d %-28s %d (0x%x)\n", p.number, p.meaning, value,
			            unsigned(value));
		else
			std::printf("  %2d %-28s not available: %s\n", p.number, p.meaning,
			            std::strerror(errno));
	}
}

// Unlike a single parameter, the aperture is something the device must answer: a failure raises
// and main ends with status 1.
void print_aperture()
{
	zil_i915_gem_get_aperture aperture{};
	CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_GET_APERTURE, &aperture);
	std::printf("aperture: %" PRIu64 " bytes, %" PRIu64 " available\n", aperture.aper_size,
	            aperture.aper_available_size);
}

// Makes a context just to ask for the size of its address space and destroys it before anything is
// printed or the query's failure is raised.
void print_context()
{
	zil_i915_gem_context_create create{};
	CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_CONTEXT_CREATE, &create);

	zil_i915_gem_context_param param{};
	param.ctx_id = create.ctx_id;
	param.param = ZIL_I915_CONTEXT_PARAM_GTT_SIZE;
	errno = 0;
	// Not a CLIENT_REQUEST, since raising here would skip the destroy request below and leave the
	// context behind.
	int const got = zilIoctl(Client::device_fd, ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM, &param);
	// Saved at once, because the destroy request may overwrite errno.
	int const err = errno;

	zil_i915_gem_context_destroy destroy{};
	destroy.ctx_id = create.ctx_id;
	CLIENT_REQUEST(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &destroy);

	// Raised by hand, now that the context is gone, in the form that main's handler reports.
	if (got != 0)
		throw Client::Request_failed{"ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM", err};
	std::printf("context:  address space of 0x%" PRIx64 " bytes\n", param.value);
}

} // namespace

int main(int argc, char **argv)
{
	/* Lines reach the terminal in order with the platform log, which the
	 * backend also writes at exit. */
	std::setvbuf(stdout, nullptr, _IOLBF, 0);

	int const status = Program::only_help_and_version(program, argc, argv, usage);
	// Here 0 is a final status as well, after the help or the version; only -1 means to go on.
	if (status >= 0)
		return status;

	Client::Start const start = Client::start(program);
	if (start == Client::Start::refused)
		return 1;
	// Each section prints as soon as it has its answer, so the lines before a failing request
	// still appear.
	try {
		Client::Identity const id = Client::identify();
		std::printf("device:   %s %d.%d.%d, chip id 0x%04x, revision %d\n", id.name.c_str(),
		            id.version_major, id.version_minor, id.version_patchlevel, id.chip_id,
		            id.revision);
		print_params();
		print_aperture();
		Client::print_topology(id);
		print_context();
	} catch (Client::Request_failed const &failure) {
		Client::report(program, failure, start);
		return 1;
	}
	return 0;
}
