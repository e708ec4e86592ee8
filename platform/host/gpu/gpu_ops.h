/*
 * The operations of a GPU session as the host platform counts and steers
 * them, and the exceptions that the test API can make one of them raise.
 */
#ifndef ORVANE_HOST_GPU_OPS_H
#define ORVANE_HOST_GPU_OPS_H

#include <cstddef>

namespace Gpu
{

enum class Op : unsigned {
	INFO_DATASPACE,
	EXECUTE,
	COMPLETE,
	ALLOC_VRAM,
	FREE_VRAM,
	EXPORT_VRAM,
	IMPORT_VRAM,
	MAP_GPU,
	UNMAP_GPU,
	UPGRADE,
};

constexpr std::size_t op_count = 10;

/* The operation's name as the session interface spells it. */
char const *op_name(Op op);

enum class Raise {
	OUT_OF_RAM,          /* Gpu::Session::Out_of_ram */
	OUT_OF_CAPS,         /* Gpu::Session::Out_of_caps */
	INVALID_STATE,       /* Gpu::Session::Invalid_state */
	MAPPING_VRAM_FAILED, /* Gpu::Session::Mapping_vram_failed */
	CONFLICTING_ID,      /* Gpu::Session::Conflicting_id */
	BUDGET_OUT_OF_RAM,   /* Orvane::Out_of_ram */
	BUDGET_OUT_OF_CAPS,  /* Orvane::Out_of_caps */
};

[[noreturn]] void raise(Raise what);

} // namespace Gpu

#endif
