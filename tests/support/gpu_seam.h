/*
 * The fault sweep's seam over the GPU session (fault_sweep.h): calls of one
 * operation, over all sessions, raising one exception, through the host's
 * injections (Test_gpu::inject, inject_from). gpu_faults() lists each
 * operation with every exception its contract lets it raise.
 */
#ifndef ZIL_TEST_GPU_SEAM_H
#define ZIL_TEST_GPU_SEAM_H

#include <initializer_list>
#include <string>
#include <vector>

#include "host/testing/test_gpu.h"
#include "support/fault_sweep.h"

namespace Zil::Test
{

// Describes faults of the GPU session as pairs of operation and exception, and lets the fault
// sweep inject them. A test can take the pairs from gpu_faults(), build a Gpu_seam from each and
// pass it to sweep_faults(), which counts the calls of that operation and then makes them raise
// one by one. The names made here end up in the sweep's failure messages.
struct Gpu_fault {
	Gpu::Op op;
	Gpu::Raise what;
};

inline char const *raise_name(Gpu::Raise what)
{
	switch (what) {
	case Gpu::Raise::OUT_OF_RAM:
		return "Out_of_ram";
	case Gpu::Raise::OUT_OF_CAPS:
		return "Out_of_caps";
	case Gpu::Raise::INVALID_STATE:
		return "Invalid_state";
	case Gpu::Raise::MAPPING_VRAM_FAILED:
		return "Mapping_vram_failed";
	case Gpu::Raise::CONFLICTING_ID:
		return "Conflicting_id";
	case Gpu::Raise::BUDGET_OUT_OF_RAM:
		return "budget Out_of_ram";
	case Gpu::Raise::BUDGET_OUT_OF_CAPS:
		return "budget Out_of_caps";
	}
	// Reached only by a value outside the cases above; the switch has no default.
	return "?";
}

inline std::string fault_name(Gpu_fault const &fault)
{
	return std::string(Gpu::op_name(fault.op)) + " raising " + raise_name(fault.what);
}

/* Each operation with the exceptions its contract allows it. */
inline std::vector<Gpu_fault> gpu_faults()
{
	using Gpu::Op;
	using Gpu::Raise;
	std::vector<Gpu_fault> all;
	// Appends one pair per exception, so an operation with three exceptions yields three separate
	// sweeps.
	auto add = [&](Op op, std::initializer_list<Raise> raises) {
		for (Raise what : raises)
			all.push_back({op, what});
	};
	add(Op::INFO_DATASPACE, {Raise::OUT_OF_RAM, Raise::OUT_OF_CAPS, Raise::INVALID_STATE});
	add(Op::EXECUTE, {Raise::OUT_OF_RAM, Raise::OUT_OF_CAPS, Raise::INVALID_STATE});
	add(Op::COMPLETE, {Raise::INVALID_STATE});
	add(Op::ALLOC_VRAM,
	    {Raise::OUT_OF_RAM, Raise::OUT_OF_CAPS, Raise::INVALID_STATE, Raise::CONFLICTING_ID});
	add(Op::FREE_VRAM, {Raise::INVALID_STATE});
	add(Op::EXPORT_VRAM, {Raise::OUT_OF_RAM, Raise::OUT_OF_CAPS, Raise::INVALID_STATE});
	add(Op::IMPORT_VRAM,
	    {Raise::OUT_OF_RAM, Raise::OUT_OF_CAPS, Raise::INVALID_STATE, Raise::CONFLICTING_ID});
	add(Op::MAP_GPU, {Raise::OUT_OF_RAM, Raise::OUT_OF_CAPS, Raise::INVALID_STATE,
	                  Raise::MAPPING_VRAM_FAILED});
	add(Op::UNMAP_GPU, {Raise::INVALID_STATE});
	// Only this operation is listed with the budget variants, in place of the plain Out_of_ram and
	// Out_of_caps.
	add(Op::UPGRADE,
	    {Raise::BUDGET_OUT_OF_RAM, Raise::BUDGET_OUT_OF_CAPS, Raise::INVALID_STATE});
	return all;
}

// Does not override holds_count(), so the sweep makes no check of what is still held; a test
// supplies Fault_sweep::left_behind for that.
class Gpu_seam : public Fault_seam
{
	Gpu_fault _fault;

public:
	explicit Gpu_seam(Gpu_fault fault) : _fault(fault) {}

	std::string event() const override { return "call of " + fault_name(_fault); }
	// Counts this operation alone. If the swept call never uses it, the sweep ends after its clean
	// run and returns 0.
	unsigned long count() override { return Orvane::Host::Test_gpu::calls(_fault.op); }
	void arm(unsigned long nth, bool onwards) override
	{
		namespace Test_gpu = Orvane::Host::Test_gpu;
		if (onwards)
			Test_gpu::inject_from(_fault.op, unsigned(nth), _fault.what);
		else
			Test_gpu::inject(_fault.op, unsigned(nth), _fault.what);
	}
	// Clears every injection, not just this seam's, so injections a test made by itself do not
	// outlast a run.
	void disarm() override { Orvane::Host::Test_gpu::clear_injections(); }
};

} // namespace Zil::Test

#endif
