/*
 * Every kind of request with each GPU session operation raising each
 * exception its contract allows, at each of its calls once and from then
 * on (request_sweep.h says what must hold).
 */
#include "request_sweep.h"
#include "support/gpu_seam.h"

using namespace Zil::Test;

class Request_faults : public Request_sweep, public testing::WithParamInterface<Gpu_fault>
{
};

TEST_P(Request_faults, fail_the_request_definitely_or_not_at_all_and_leave_nothing)
{
	Orvane::Host::Test_log::Capture quiet;
	for (Kind const &kind : kinds()) {
		Gpu_seam seam(GetParam());
		sweep(seam, kind);
		quiet.take();
	}
}

INSTANTIATE_TEST_SUITE_P(Each_operation_and_exception, Request_faults,
                         testing::ValuesIn(gpu_faults()),
                         [](testing::TestParamInfo<Gpu_fault> const &info) {
	                         std::string name = fault_name(info.param);
	                         for (char &c : name)
		                         if (!std::isalnum(static_cast<unsigned char>(c)))
			                         c = '_';
	                         return name;
                         });

/* The sweep reaches the session: the requests call every operation but
 * free_vram (chunks are never released; a context's imports go with its
 * session). */
TEST_F(Request_sweep, the_requests_call_every_session_operation_but_free_vram)
{
	std::set<Gpu::Op> seen;
	for (Gpu_fault const &fault : gpu_faults()) {
		if (fault.op == Gpu::Op::FREE_VRAM || !seen.insert(fault.op).second)
			continue;
		Gpu_seam seam(fault);
		unsigned long calls = 0;
		for (Kind const &kind : kinds()) {
			Orvane::Host::Test_gpu::reset();
			zil_init();
			prepared = Prepared{};
			kind.prepare(prepared);
			unsigned long const before = seam.count();
			kind.request(prepared);
			calls += seam.count() - before;
		}
		EXPECT_GT(calls, 0u) << fault_name(fault);
	}
}
