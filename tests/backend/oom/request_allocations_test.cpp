/*
 * Every kind of request with each of its allocations (the backend's heap
 * and everything else that draws on operator new in the requesting thread)
 * failing once and from then on (request_sweep.h says what must hold).
 */
#include "request_sweep.h"
#include "support/failing_new/failing_new.h"

using namespace Zil::Test;

class Request_allocations : public Request_sweep
{
};

TEST_F(Request_allocations, each_allocation_failing_fails_the_request_definitely_and_leaves_nothing)
{
	Orvane::Host::Test_log::Capture quiet;
	unsigned long allocations = 0;
	for (Kind const &kind : kinds()) {
		New_seam seam;
		allocations += sweep(seam, kind);
		quiet.take();
	}
	EXPECT_GT(allocations, 0u) << "no request allocated";
}
