/*
 * Outputs of the thin request functions: copied from the reply on success,
 * untouched on failure; and each function's result on failure (raw -1,
 * negated errno, or its own failure value).
 */
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

/* The caller's output variables; all start out as the sentinel pattern. */
struct Outputs {
	// Several slots of each type, so that a function with more than one output gets a separate
	// place for each and a mix-up shows.
	uint64_t u64[3];
	uint32_t u32[3];
	int32_t s32[3];
	int fd;
	void *ptr;
};

// The reply pattern would reach 0x5A only at offset 74, beyond every offset checked here, so an
// unwritten output cannot pass for a copied one.
constexpr uint8_t sentinel = 0x5A;

/* Reply pattern: byte i of the record is 0x10 + i. */
uint64_t at64(unsigned offset)
{
	// Puts the eight bytes together lowest first, as a little-endian machine reads them. at64(8)
	// covers the bytes 0x18 to 0x1F and gives 0x1F1E1D1C1B1A1918. The bytes are not masked, so
	// offset + 0x17 must stay below 0x100.
	uint64_t v = 0;
	for (unsigned i = 0; i < 8; i++)
		v |= uint64_t(0x10 + offset + i) << (8 * i);
	return v;
}

// The low half of the 64-bit value is the 32-bit field at the same offset: at32(8) is 0x1B1A1918.
uint32_t at32(unsigned offset)
{
	return static_cast<uint32_t>(at64(offset));
}

// The two bytes at the offset, for example 0x4140 for at16(48).
uint16_t at16(unsigned offset)
{
	return static_cast<uint16_t>(at64(offset));
}

/* Getters that answer 0 on failure: the answer is kept only when non-zero,
 * so that a failure leaves the output alone. */
template <typename T> int keep_nonzero(T &out, T value)
{
	// Zero stands for failure in these getters, so it becomes the result 1 and the output keeps
	// its sentinel.
	if (!value)
		return 1;
	out = value;
	return 0;
}

// Writes the reply pattern over the whole record. The length comes from the size bits of the
// request code, so the caller's record is filled to its end and not beyond. The argument must not
// be null unless that size is 0, and handlers for requests without a record check this first.
int fill_pattern(Incoming_request &call)
{
	auto *p = static_cast<uint8_t *>(call.arg);
	for (unsigned i = 0; i < ZIL_IOC_SIZE(call.code); i++)
		p[i] = static_cast<uint8_t>(0x10 + i);
	return 0;
}

// One library function with fixed arguments. call runs it on the given outputs; failure_result is
// what it returns when the device fails with EINVAL. check compares the outputs with the reply
// pattern and is empty for functions that have none.
struct Output_case {
	std::string name;
	std::function<int(Outputs &)> call;
	int failure_result;                         /* with EINVAL */
	std::function<void(Outputs const &)> check; /* after the patterned reply */
	// Differs from 0 only for functions that hand back a reply field as their result. AddBufs, for
	// one, returns at32(0), which is 0x13121110.
	int success_result = 0;
};

// GoogleTest finds this function by the argument's type and prints the name of a failing case;
// otherwise it would dump the bytes of the struct.
void PrintTo(Output_case const &c, std::ostream *os)
{
	*os << c.name;
}

constexpr int fd = test_fd;
// Result of functions that pass the failed request's -1 through and leave the reason in errno.
constexpr int raw = -1;
// Result of functions that return the negated errno themselves.
constexpr int status = -EINVAL;

// The offset in each check is the place of the field in that request's record. GetCap, for
// example, reads at64(8), the value behind the 64-bit capability. GetContextFlags keeps only two
// bits of its field: at32(4) is 0x17161514, and with the mask 3 that leaves 0, which still differs
// from the sentinel. To cover a new function, add a row with its failure result and, if it has
// outputs, a check.
std::vector<Output_case> cases()
{
	return {
	        {"GetCap", [](Outputs &o) { return zilGetCap(fd, 1, &o.u64[0]); }, raw,
	         [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(8)); }},
	        {"PrimeHandleToFD", [](Outputs &o) { return zilPrimeHandleToFD(fd, 1, 0, &o.fd); },
	         raw, [](Outputs const &o) { EXPECT_EQ(o.fd, int(at32(8))); }},
	        {"PrimeFDToHandle",
	         [](Outputs &o) { return zilPrimeFDToHandle(fd, 44, &o.u32[0]); }, raw,
	         [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(0)); }},
	        {"SyncobjCreate", [](Outputs &o) { return zilSyncobjCreate(fd, 0, &o.u32[0]); },
	         raw, [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(0)); }},
	        {"SyncobjHandleToFD", [](Outputs &o) { return zilSyncobjHandleToFD(fd, 1, &o.fd); },
	         raw, [](Outputs const &o) { EXPECT_EQ(o.fd, int(at32(8))); }},
	        {"SyncobjFDToHandle",
	         [](Outputs &o) { return zilSyncobjFDToHandle(fd, 3, &o.u32[0]); }, raw,
	         [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(0)); }},
	        {"SyncobjExportSyncFile",
	         [](Outputs &o) { return zilSyncobjExportSyncFile(fd, 1, &o.fd); }, raw,
	         [](Outputs const &o) { EXPECT_EQ(o.fd, int(at32(8))); }},
	        {"SyncobjWait",
	         [](Outputs &o) { return zilSyncobjWait(fd, nullptr, 0, 0, 0, &o.u32[0]); }, status,
	         [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(24)); }},
	        {"SyncobjTimelineWait",
	         [](Outputs &o) {
		         // Null arrays go with a count of 0. The output is read 8 bytes further on than in
		         // SyncobjWait, at 32 instead of 24.
		         return zilSyncobjTimelineWait(fd, nullptr, nullptr, 0, 0, 0, &o.u32[0]);
	         },
	         status, [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(32)); }},
	        {"CrtcGetSequence",
	         [](Outputs &o) { return zilCrtcGetSequence(fd, 1, &o.u64[0], &o.u64[1]); }, raw,
	         [](Outputs const &o) {
		         EXPECT_EQ(o.u64[0], at64(8));
		         EXPECT_EQ(o.u64[1], at64(16));
	         }},
	        {"CrtcQueueSequence",
	         [](Outputs &o) { return zilCrtcQueueSequence(fd, 1, 0, 5, &o.u64[0], 0); }, raw,
	         [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(8)); }},
	        {"AddMap", [](Outputs &o) { return zilAddMap(fd, 0, 4096, 0, 0, &o.u64[0]); },
	         status, [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(24)); }},
	        {"GetMap",
	         [](Outputs &o) {
		         // Six outputs of three types, each in a slot of its own, so that two swapped
		         // fields of the same type would be noticed.
		         return zilGetMap(fd, 0, &o.u64[0], &o.u32[0], &o.u32[1], &o.u32[2],
		                          &o.u64[1], &o.s32[0]);
	         },
	         status,
	         [](Outputs const &o) {
		         EXPECT_EQ(o.u64[0], at64(0));
		         // The field at offset 8 is 64 bits wide, as the next one starts at 16, but the
		         // caller gets only its low half.
		         EXPECT_EQ(o.u32[0], at32(8)); /* size cut to 32 bits */
		         EXPECT_EQ(o.u32[1], at32(16));
		         EXPECT_EQ(o.u32[2], at32(20));
		         EXPECT_EQ(o.u64[1], at64(24));
		         EXPECT_EQ(o.s32[0], int32_t(at32(32)));
	         }},
	        {"GetClient",
	         [](Outputs &o) {
		         // The first three outputs are 32 bits wide and the last two 64, which is why they
		         // go to different arrays.
		         return zilGetClient(fd, 0, &o.s32[0], &o.s32[1], &o.s32[2], &o.u64[0],
		                             &o.u64[1]);
	         },
	         status,
	         [](Outputs const &o) {
		         // Starts at 4 because the first four bytes of the record belong to no output of
		         // this function.
		         EXPECT_EQ(o.s32[0], int32_t(at32(4)));
		         EXPECT_EQ(o.s32[1], int32_t(at32(8)));  /* pid cut to 32 bits */
		         EXPECT_EQ(o.s32[2], int32_t(at32(16))); /* uid cut to 32 bits */
		         EXPECT_EQ(o.u64[0], at64(24));
		         EXPECT_EQ(o.u64[1], at64(32));
	         }},
	        {"CreateContext", [](Outputs &o) { return zilCreateContext(fd, &o.u32[0]); },
	         status, [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(0)); }},
	        {"GetContextFlags", [](Outputs &o) { return zilGetContextFlags(fd, 1, &o.u32[0]); },
	         status, [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(4) & 3u); }},
	        {"CreateDrawable", [](Outputs &o) { return zilCreateDrawable(fd, &o.u32[0]); },
	         status, [](Outputs const &o) { EXPECT_EQ(o.u32[0], at32(0)); }},
	        {"GetContextPrivateMapping",
	         [](Outputs &o) { return zilGetContextPrivateMapping(fd, 1, &o.ptr); }, status,
	         [](Outputs const &o) { EXPECT_EQ(reinterpret_cast<uint64_t>(o.ptr), at64(8)); }},
	        {"AddBufs", [](Outputs &) { return zilAddBufs(fd, 4, 4096, 0, 0); }, status,
	         nullptr, int(at32(0))},
	        {"GetInterruptFromBusID",
	         [](Outputs &) { return zilGetInterruptFromBusID(fd, 0, 2, 0); }, status, nullptr,
	         int(at32(0))},
	        {"AgpVersionMajor", [](Outputs &) { return zilAgpVersionMajor(fd); }, status,
	         nullptr, int(at32(0))},
	        {"AgpVersionMinor", [](Outputs &) { return zilAgpVersionMinor(fd); }, status,
	         nullptr, int(at32(4))},
	        {"AgpGetMode", [](Outputs &o) { return keep_nonzero(o.u64[0], zilAgpGetMode(fd)); },
	         1, [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(8)); }},
	        {"AgpBase", [](Outputs &o) { return keep_nonzero(o.u64[0], zilAgpBase(fd)); }, 1,
	         [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(16)); }},
	        {"AgpSize", [](Outputs &o) { return keep_nonzero(o.u64[0], zilAgpSize(fd)); }, 1,
	         [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(24)); }},
	        {"AgpMemoryAvail",
	         [](Outputs &o) { return keep_nonzero(o.u64[0], zilAgpMemoryAvail(fd)); }, 1,
	         [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(32)); }},
	        {"AgpMemoryUsed",
	         [](Outputs &o) { return keep_nonzero(o.u64[0], zilAgpMemoryUsed(fd)); }, 1,
	         [](Outputs const &o) { EXPECT_EQ(o.u64[0], at64(40)); }},
	        {"AgpVendorId",
	         [](Outputs &o) { return keep_nonzero(o.u32[0], zilAgpVendorId(fd)); }, 1,
	         [](Outputs const &o) { EXPECT_EQ(o.u32[0], at16(48)); }},
	        {"AgpDeviceId",
	         [](Outputs &o) { return keep_nonzero(o.u32[0], zilAgpDeviceId(fd)); }, 1,
	         [](Outputs const &o) { EXPECT_EQ(o.u32[0], at16(50)); }},
	        {"Unlock", [](Outputs &) { return zilUnlock(fd, 1); }, raw, nullptr},
	        {"SetMaster", [](Outputs &) { return zilSetMaster(fd); }, raw, nullptr},
	        {"CloseBufferHandle", [](Outputs &) { return zilCloseBufferHandle(fd, 1); }, raw,
	         nullptr},
	        {"SyncobjTransfer", [](Outputs &) { return zilSyncobjTransfer(fd, 1, 2, 3, 4, 5); },
	         raw, nullptr},
	        {"Finish", [](Outputs &) { return zilFinish(fd, 1, 0); }, status, nullptr},
	        {"GetLock", [](Outputs &) { return zilGetLock(fd, 1, 0); }, status, nullptr},
	        {"AgpAcquire", [](Outputs &) { return zilAgpAcquire(fd); }, status, nullptr},
	        {"CtlInstHandler", [](Outputs &) { return zilCtlInstHandler(fd, 3); }, status,
	         nullptr},

	        /* the rest of the functions without outputs: their result alone */
	        {"DropMaster", [](Outputs &) { return zilDropMaster(fd); }, raw, nullptr},
	        {"SetClientCap", [](Outputs &) { return zilSetClientCap(fd, 1, 1); }, raw, nullptr},
	        {"SyncobjDestroy", [](Outputs &) { return zilSyncobjDestroy(fd, 1); }, raw,
	         nullptr},
	        {"SyncobjImportSyncFile",
	         [](Outputs &) { return zilSyncobjImportSyncFile(fd, 1, 3); }, raw, nullptr},
	        {"SyncobjReset", [](Outputs &) { return zilSyncobjReset(fd, nullptr, 0); }, raw,
	         nullptr},
	        {"SyncobjSignal", [](Outputs &) { return zilSyncobjSignal(fd, nullptr, 0); }, raw,
	         nullptr},
	        {"SyncobjTimelineSignal",
	         [](Outputs &) { return zilSyncobjTimelineSignal(fd, nullptr, nullptr, 0); }, raw,
	         nullptr},
	        {"SyncobjQuery", [](Outputs &) { return zilSyncobjQuery(fd, nullptr, nullptr, 0); },
	         raw, nullptr},
	        {"SyncobjQuery2",
	         [](Outputs &) { return zilSyncobjQuery2(fd, nullptr, nullptr, 0, 1); }, raw,
	         nullptr},
	        {"SyncobjEventfd", [](Outputs &) { return zilSyncobjEventfd(fd, 1, 2, 3, 0); }, raw,
	         nullptr},
	        {"SetBusid", [](Outputs &) { return zilSetBusid(fd, "pci:1"); }, status, nullptr},
	        {"AuthMagic", [](Outputs &) { return zilAuthMagic(fd, 1); }, status, nullptr},
	        {"RmMap", [](Outputs &) { return zilRmMap(fd, 1); }, status, nullptr},
	        {"FreeBufs", [](Outputs &) { return zilFreeBufs(fd, 0, nullptr); }, status,
	         nullptr},
	        {"SwitchToContext", [](Outputs &) { return zilSwitchToContext(fd, 1); }, status,
	         nullptr},
	        {"SetContextFlags", [](Outputs &) { return zilSetContextFlags(fd, 1, 1); }, status,
	         nullptr},
	        {"DestroyContext", [](Outputs &) { return zilDestroyContext(fd, 1); }, status,
	         nullptr},
	        {"DestroyDrawable", [](Outputs &) { return zilDestroyDrawable(fd, 1); }, status,
	         nullptr},
	        {"UpdateDrawableInfo",
	         [](Outputs &) { return zilUpdateDrawableInfo(fd, 1, 0, 0, nullptr); }, status,
	         nullptr},
	        {"AddContextPrivateMapping",
	         [](Outputs &) { return zilAddContextPrivateMapping(fd, 1, nullptr); }, status,
	         nullptr},
	        {"AgpRelease", [](Outputs &) { return zilAgpRelease(fd); }, status, nullptr},
	        {"AgpEnable", [](Outputs &) { return zilAgpEnable(fd, 1); }, status, nullptr},
	        {"AgpFree", [](Outputs &) { return zilAgpFree(fd, 1); }, status, nullptr},
	        {"AgpBind", [](Outputs &) { return zilAgpBind(fd, 1, 0); }, status, nullptr},
	        {"AgpUnbind", [](Outputs &) { return zilAgpUnbind(fd, 1); }, status, nullptr},
	        {"ScatterGatherFree", [](Outputs &) { return zilScatterGatherFree(fd, 1); }, status,
	         nullptr},
	        {"CtlUninstHandler", [](Outputs &) { return zilCtlUninstHandler(fd); }, status,
	         nullptr},
	};
}

// Runs both tests below once for every row of cases(). out is handed to the function under test,
// and untouched keeps the pattern it is compared with after a failure.
class Outputs_of : public Api_test, public ::testing::WithParamInterface<Output_case>
{
protected:
	Outputs out;
	Outputs const untouched = make_untouched();

	// A function because untouched is const and has to be complete when it is initialised. memset
	// also sets the padding between the members, which memcmp compares later.
	static Outputs make_untouched()
	{
		Outputs o;
		std::memset(&o, sentinel, sizeof(o));
		return o;
	}

	// Fills the raw bytes in the same way as make_untouched(), padding included, so that out and
	// untouched start out identical.
	void SetUp() override { std::memset(&out, sentinel, sizeof(out)); }
};

TEST_P(Outputs_of, stay_untouched_when_the_request_fails)
{
	// Writes a full reply and fails all the same. A function that copied its outputs without
	// looking at the result would be caught, which an empty reply might not show.
	dev.otherwise([](Incoming_request &call) {
		// Some requests, such as those without a record, carry no argument to fill.
		if (call.arg)
			fill_pattern(call);
		return -EINVAL;
	});
	// Cleared first, so the EINVAL below has to come from this request and must still be there
	// when the function returns.
	errno = 0;
	// Getters that answer 0 on failure arrive here as 1, by way of keep_nonzero.
	EXPECT_EQ(GetParam().call(out), GetParam().failure_result);
	EXPECT_EQ(errno, EINVAL);
	// Compares every slot and not just the ones used, so a write to a wrong output shows as well.
	EXPECT_EQ(std::memcmp(&out, &untouched, sizeof(out)), 0);
}

TEST_P(Outputs_of, come_from_the_reply_on_success)
{
	// A request without a record simply succeeds with 0, as there is nothing to fill.
	dev.otherwise([](Incoming_request &call) { return call.arg ? fill_pattern(call) : 0; });
	EXPECT_EQ(GetParam().call(out), GetParam().success_result);
	// Calling an empty std::function would throw, so rows without outputs are skipped here and
	// tested by their result alone.
	if (GetParam().check)
		GetParam().check(out);
}

// The name of a row becomes part of the test name, so it has to be unique and made of letters and
// digits only, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Thin, Outputs_of, ::testing::ValuesIn(cases()),
                         [](auto const &info) { return info.param.name; });

using Optional_outputs = Api_test;

TEST_F(Optional_outputs, may_be_null)
{
	// The reply is filled in completely, so each function has a value at hand and must skip the
	// copy because the pointer is null.
	dev.otherwise([](Incoming_request &call) { return call.arg ? fill_pattern(call) : 0; });
	EXPECT_EQ(zilSyncobjWait(fd, nullptr, 0, 0, 0, nullptr), 0);
	EXPECT_EQ(zilSyncobjTimelineWait(fd, nullptr, nullptr, 0, 0, 0, nullptr), 0);
	EXPECT_EQ(zilCrtcGetSequence(fd, 1, nullptr, nullptr), 0);
	EXPECT_EQ(zilCrtcQueueSequence(fd, 1, 0, 0, nullptr, 0), 0);
	EXPECT_EQ(zilAddMap(fd, 0, 1, 0, 0, nullptr), 0);
	EXPECT_EQ(zilGetContextPrivateMapping(fd, 1, nullptr), 0);
	uint64_t handle = 0;
	// Only the address is left out here; the handle is passed and must still be filled in.
	EXPECT_EQ(zilAgpAlloc(fd, 4096, 0, nullptr, &handle), 0);
	EXPECT_EQ(handle, at64(8));
	// Seven calls and seven requests: a null output must not keep a request from being sent.
	EXPECT_EQ(dev.requests().size(), 7u);
}

TEST_F(Optional_outputs, of_waits_pass_a_positive_result_through)
{
	// A result above 0 counts as success. The output is copied, and the 2 comes back unchanged
	// instead of being turned into 0.
	dev.otherwise([](Incoming_request &call) {
		call.record<zil_syncobj_wait>().first_signaled = 1;
		return 2;
	});
	uint32_t first = 0;
	EXPECT_EQ(zilSyncobjWait(fd, nullptr, 0, 0, 0, &first), 2);
	EXPECT_EQ(first, 1u);
}

TEST_F(Optional_outputs, of_allocations_are_cleared_before_the_request)
{
	dev.otherwise(Fake_device::failure(ENOMEM));
	// Both start out non-zero to tell a cleared output from an untouched one. The failed
	// zilAgpAlloc sets the handle to 0 and leaves the address at 5, unlike the functions in the
	// table, which leave all their outputs alone.
	uint64_t address = 5, handle = 5;
	EXPECT_EQ(zilAgpAlloc(fd, 4096, 0, &address, &handle), -ENOMEM);
	EXPECT_EQ(handle, 0u);
	EXPECT_EQ(address, 5u);
	// Set again because the call before has cleared it; otherwise the next check would pass
	// without any clearing.
	handle = 5;
	EXPECT_EQ(zilScatterGatherAlloc(fd, 4096, &handle), -ENOMEM);
	EXPECT_EQ(handle, 0u);

	// No null check is needed, since both allocation requests carry a record.
	dev.otherwise([](Incoming_request &call) { return fill_pattern(call); });
	EXPECT_EQ(zilAgpAlloc(fd, 4096, 0, &address, &handle), 0);
	// On success the two outputs come from different places: the address from offset 24, the
	// handle from offset 8.
	EXPECT_EQ(address, at64(24));
	EXPECT_EQ(handle, at64(8));
	EXPECT_EQ(zilScatterGatherAlloc(fd, 4096, &handle), 0);
	EXPECT_EQ(handle, at64(8));
}

} // namespace
} // namespace Zil::Test
