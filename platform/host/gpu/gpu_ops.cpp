/*
 * Names of the session operations and the raising of a chosen exception.
 */
#include "host/gpu/gpu_ops.h"

#include "orvane/exception.h"
#include "orvane/gpu_session.h"

namespace Gpu
{

// Turns operation codes into their interface names and injected-exception codes into real throws.
// Neither switch has a default, so a compiler can warn when an enumerator gains no case; values
// outside the enums fall through to the line after the switch.
char const *op_name(Op op)
{
	switch (op) {
	case Op::INFO_DATASPACE:
		return "info_dataspace";
	case Op::EXECUTE:
		return "execute";
	case Op::COMPLETE:
		return "complete";
	case Op::ALLOC_VRAM:
		return "alloc_vram";
	case Op::FREE_VRAM:
		return "free_vram";
	case Op::EXPORT_VRAM:
		return "export_vram";
	case Op::IMPORT_VRAM:
		return "import_vram";
	case Op::MAP_GPU:
		return "map_gpu";
	case Op::UNMAP_GPU:
		return "unmap_gpu";
	case Op::UPGRADE:
		return "upgrade";
	}
	return "unknown";
}

void raise(Raise what)
{
	switch (what) {
	case Raise::OUT_OF_RAM:
		throw Session::Out_of_ram();
	case Raise::OUT_OF_CAPS:
		throw Session::Out_of_caps();
	case Raise::INVALID_STATE:
		throw Session::Invalid_state();
	case Raise::MAPPING_VRAM_FAILED:
		throw Session::Mapping_vram_failed();
	case Raise::CONFLICTING_ID:
		throw Session::Conflicting_id();
	case Raise::BUDGET_OUT_OF_RAM:
		throw Orvane::Out_of_ram();
	case Raise::BUDGET_OUT_OF_CAPS:
		throw Orvane::Out_of_caps();
	}
	// raise() is declared noreturn, so leaving it normally would be undefined behaviour; an
	// unlisted value must still throw.
	throw Session::Invalid_state();
}

} // namespace Gpu
