/*
 * Every thin request function issues one request with the expected code and
 * its record packed byte for byte, unset fields 0.
 */
#include <functional>
#include <string>
#include <vector>

#include "api/api_fixture.h"

namespace Zil::Test
{
namespace
{

/* Caller data whose addresses travel in the records. */
uint32_t handles[2] = {11, 12};
// The expected records hold addresses of these globals. Static storage keeps them fixed, so an
// address packed when the table is built still matches when the call runs later.
uint64_t points[2] = {21, 22};
int32_t indices[3] = {1, 2, 3};
// Sixteen characters plus the terminator: SetBusid expects sizeof(busid) - 1 = 16, so the
// terminator is not counted. The text stays behind the pointer and is not in the record.
char busid[] = "pci:0000:00:02.0";
char private_map[16];
char drawable_data[8];

// One table row: call runs against the fake device, then the single request it leaves in the log
// is compared with code and record. Rows describe outgoing data only, not what a function returns
// or stores in its outputs.
struct Packing {
	// Becomes the last part of the generated test name, so it must be unique in the table and hold
	// only letters, digits or underscores, as GoogleTest demands.
	std::string name;
	std::function<void()> call;
	// Holds the direction in the top bits, the record size from bit 16, the type in bits 8 to 15
	// and the number in the low byte. 0xC010640C reads as both directions, 0x10 = 16 bytes, type
	// 0x64, number 0x0C.
	uint32_t code;
	std::vector<uint8_t> record; /* empty: the request carries no record */
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Packing. Without it a failing row would be printed as raw bytes.
void PrintTo(Packing const &p, std::ostream *os)
{
	*os << p.name;
}

// Outputs for the calls. No expected record contains their addresses, so the thin functions must
// keep these pointers out of the request.
uint32_t u32_out;
uint64_t u64_out, u64_out2;
// The three calls that take it expect -1 in the descriptor field of their record, not 0, because 0
// would be a valid descriptor.
int int_out;
void *ptr_out;

// Expected records are spelled out field by field in layout order, with padding and unset fields
// as explicit zeros. Their length has to equal the size inside the code: SyncobjWait has 8 + 8 + 4
// * 4 + 8 = 40 = 0x28 bytes, as in 0xC02864C3. Pointers count as eight bytes, so the figures hold
// for a 64-bit build. A new row needs distinct argument values, since equal ones would hide
// swapped fields.
std::vector<Packing> packings()
{
	using B = Record_bytes;
	// Each lambda copies fd, since the calls run after this function has returned. Several rows
	// pin a change between argument and record: GetLock reduces 0xFFC1 to 0x01 and Finish 0xFFFF
	// to 0x3F, SetContextFlags 0xFF to 3, and SyncobjTransfer, called with 4, 40, 5, 50, packs 5,
	// 4, 50, 40. IsMaster sends AuthMagic's request with 0. SyncobjImportSyncFile and
	// SyncobjExportSyncFile reuse the codes of SyncobjFDToHandle and SyncobjHandleToFD with the
	// second field set to 1. The nine queries from AgpVersionMajor to AgpDeviceId send the same 56
	// zero bytes.
	int const fd = test_fd;
	return {
	        /* request entry, version, capabilities */
	        {"GetCap", [=] { zilGetCap(fd, 5, &u64_out); }, 0xC010640C, B().u64(5).u64(0)},
	        {"SetClientCap", [=] { zilSetClientCap(fd, 2, 1); }, 0x8010640D, B().u64(2).u64(1)},
	        {"SetInterfaceVersion",
	         [=] {
		         // Four different values make a swapped field visible. The record holds copies of
		         // them, not the address of sv, which lives only as long as the call.
		         zilSetVersion sv{1, -1, 3, 4};
		         zilSetInterfaceVersion(fd, &sv);
	         },
	         0xC0106407, B().s32(1).s32(-1).s32(3).s32(4)},
	        {"SetBusid", [=] { zilSetBusid(fd, busid); }, 0x80106410,
	         B().u64(sizeof(busid) - 1).ptr(busid)},
	        {"GetMagic", [=] { zilGetMagic(fd, &u32_out); }, 0x40046402, B().u32(0)},
	        {"AuthMagic", [=] { zilAuthMagic(fd, 0x1234ABCD); }, 0x80046411,
	         B().u32(0x1234ABCD)},
	        {"IsMaster", [=] { zilIsMaster(fd); }, 0x80046411, B().u32(0)},
	        {"SetMaster", [=] { zilSetMaster(fd); }, 0x2000641E, {}},
	        {"DropMaster", [=] { zilDropMaster(fd); }, 0x2000641F, {}},

	        /* buffer handles and sharing */
	        {"CloseBufferHandle", [=] { zilCloseBufferHandle(fd, 7); }, 0x80086409,
	         B().u32(7).u32(0)},
	        {"PrimeHandleToFD", [=] { zilPrimeHandleToFD(fd, 7, 0x80002, &int_out); },
	         0xC00C642D, B().u32(7).u32(0x80002).s32(-1)},
	        {"PrimeFDToHandle", [=] { zilPrimeFDToHandle(fd, 44, &u32_out); }, 0xC00C642E,
	         B().u32(0).u32(0).s32(44)},

	        /* sync objects */
	        {"SyncobjCreate", [=] { zilSyncobjCreate(fd, 1, &u32_out); }, 0xC00864BF,
	         B().u32(0).u32(1)},
	        {"SyncobjDestroy", [=] { zilSyncobjDestroy(fd, 9); }, 0xC00864C0,
	         B().u32(9).u32(0)},
	        {"SyncobjHandleToFD", [=] { zilSyncobjHandleToFD(fd, 9, &int_out); }, 0xC01064C1,
	         B().u32(9).u32(0).s32(-1).u32(0)},
	        {"SyncobjFDToHandle", [=] { zilSyncobjFDToHandle(fd, 12, &u32_out); }, 0xC01064C2,
	         B().u32(0).u32(0).s32(12).u32(0)},
	        {"SyncobjImportSyncFile", [=] { zilSyncobjImportSyncFile(fd, 9, 12); }, 0xC01064C2,
	         B().u32(9).u32(1).s32(12).u32(0)},
	        {"SyncobjExportSyncFile", [=] { zilSyncobjExportSyncFile(fd, 9, &int_out); },
	         0xC01064C1, B().u32(9).u32(1).s32(-1).u32(0)},
	        {"SyncobjWait", [=] { zilSyncobjWait(fd, handles, 2, 1000, 4, &u32_out); },
	         0xC02864C3, B().ptr(handles).s64(1000).u32(2).u32(4).u32(0).u32(0).u64(0)},
	        {"SyncobjReset", [=] { zilSyncobjReset(fd, handles, 2); }, 0xC01064C4,
	         B().ptr(handles).u32(2).u32(0)},
	        {"SyncobjSignal", [=] { zilSyncobjSignal(fd, handles, 2); }, 0xC01064C5,
	         B().ptr(handles).u32(2).u32(0)},
	        {"SyncobjTimelineSignal", [=] { zilSyncobjTimelineSignal(fd, handles, points, 2); },
	         0xC01864CD, B().ptr(handles).ptr(points).u32(2).u32(0)},
	        {"SyncobjTimelineWait",
	         [=] { zilSyncobjTimelineWait(fd, handles, points, 2, -5, 3, &u32_out); },
	         0xC03064CA,
	         B().ptr(handles).ptr(points).s64(-5).u32(2).u32(3).u32(0).u32(0).u64(0)},
	        {"SyncobjQuery", [=] { zilSyncobjQuery(fd, handles, points, 2); }, 0xC01864CB,
	         B().ptr(handles).ptr(points).u32(2).u32(0)},
	        {"SyncobjQuery2", [=] { zilSyncobjQuery2(fd, handles, points, 2, 5); }, 0xC01864CB,
	         B().ptr(handles).ptr(points).u32(2).u32(5)},
	        {"SyncobjTransfer", [=] { zilSyncobjTransfer(fd, 4, 40, 5, 50, 6); }, 0xC02064CC,
	         B().u32(5).u32(4).u64(50).u64(40).u32(6).u32(0)},
	        {"SyncobjEventfd", [=] { zilSyncobjEventfd(fd, 9, 77, 13, 2); }, 0xC01864CF,
	         B().u32(9).u32(2).u64(77).s32(13).u32(0)},

	        /* CRTC sequences */
	        {"CrtcGetSequence", [=] { zilCrtcGetSequence(fd, 31, &u64_out, &u64_out2); },
	         0xC018643B, B().u32(31).u32(0).u64(0).s64(0)},
	        {"CrtcQueueSequence",
	         [=] { zilCrtcQueueSequence(fd, 31, 2, 1000, &u64_out, 0xABCD); }, 0xC018643C,
	         B().u32(31).u32(2).u64(1000).u64(0xABCD)},

	        /* legacy maps and buffers */
	        {"AddMap", [=] { zilAddMap(fd, 0x1000, 0x2000, 2, 4, &u64_out); }, 0xC0286415,
	         B().u64(0x1000).u64(0x2000).u32(2).u32(4).u64(0).s32(0).pad(4)},
	        {"RmMap", [=] { zilRmMap(fd, 0x55); }, 0x8028641B,
	         B().u64(0).u64(0).u32(0).u32(0).u64(0x55).pad(8)},
	        {"GetMap",
	         [=] {
		         // The outputs can stay uninitialised, because the expected record has only -2,
		         // widened with its sign to eight bytes, and then 32 zero bytes. Sending any of
		         // them could break the match.
		         uint32_t a, b, c;
		         uint64_t d, e;
		         int32_t f;
		         zilGetMap(fd, -2, &d, &a, &b, &c, &e, &f);
	         },
	         0xC0286404, B().s64(-2).pad(32)},
	        {"AddBufs", [=] { zilAddBufs(fd, 8, 4096, 2, -16); }, 0xC0206416,
	         B().s32(8).s32(4096).s32(0).s32(0).u32(2).u32(0).s64(-16)},
	        {"FreeBufs", [=] { zilFreeBufs(fd, 3, indices); }, 0x8010641A,
	         B().s32(3).pad(4).ptr(indices)},

	        /* lock, contexts, drawables */
	        {"GetLock", [=] { zilGetLock(fd, 7, 0xFFC1); }, 0x8008642A, B().u32(7).u32(0x01)},
	        {"Unlock", [=] { zilUnlock(fd, 7); }, 0x8008642B, B().u32(7).u32(0)},
	        {"Finish", [=] { zilFinish(fd, 7, 0xFFFF); }, 0x8008642C, B().u32(7).u32(0x3F)},
	        {"CreateContext", [=] { zilCreateContext(fd, &u32_out); }, 0xC0086420,
	         B().u32(0).u32(0)},
	        {"SwitchToContext", [=] { zilSwitchToContext(fd, 4); }, 0x80086424,
	         B().u32(4).u32(0)},
	        {"SetContextFlags", [=] { zilSetContextFlags(fd, 4, 0xFF); }, 0x80086422,
	         B().u32(4).u32(3)},
	        {"GetContextFlags", [=] { zilGetContextFlags(fd, 4, &u32_out); }, 0xC0086423,
	         B().u32(4).u32(0)},
	        {"DestroyContext", [=] { zilDestroyContext(fd, 4); }, 0xC0086421,
	         B().u32(4).u32(0)},
	        {"AddContextPrivateMapping",
	         [=] { zilAddContextPrivateMapping(fd, 5, private_map); }, 0x8010641C,
	         B().u32(5).pad(4).ptr(private_map)},
	        {"GetContextPrivateMapping", [=] { zilGetContextPrivateMapping(fd, 5, &ptr_out); },
	         0xC010641D, B().u32(5).pad(4).u64(0)},
	        {"CreateDrawable", [=] { zilCreateDrawable(fd, &u32_out); }, 0xC0046427,
	         B().u32(0)},
	        {"DestroyDrawable", [=] { zilDestroyDrawable(fd, 6); }, 0xC0046428, B().u32(6)},
	        {"UpdateDrawableInfo", [=] { zilUpdateDrawableInfo(fd, 6, 1, 2, drawable_data); },
	         0x8018643F, B().u32(6).u32(1).u32(2).u32(0).ptr(drawable_data)},

	        /* AGP and scatter-gather */
	        {"AgpAcquire", [=] { zilAgpAcquire(fd); }, 0x20006430, {}},
	        {"AgpRelease", [=] { zilAgpRelease(fd); }, 0x20006431, {}},
	        {"AgpEnable", [=] { zilAgpEnable(fd, 0x1F); }, 0x80086432, B().u64(0x1F)},
	        {"AgpAlloc", [=] { zilAgpAlloc(fd, 4096, 1, &u64_out, &u64_out2); }, 0xC0206434,
	         B().u64(4096).u64(0).u64(1).u64(0)},
	        {"AgpFree", [=] { zilAgpFree(fd, 9); }, 0x80206435,
	         B().u64(0).u64(9).u64(0).u64(0)},
	        {"AgpBind", [=] { zilAgpBind(fd, 9, 0x100); }, 0x80106436, B().u64(9).u64(0x100)},
	        {"AgpUnbind", [=] { zilAgpUnbind(fd, 9); }, 0x80106437, B().u64(9).u64(0)},
	        {"AgpVersionMajor", [=] { zilAgpVersionMajor(fd); }, 0x40386433, B().pad(56)},
	        {"AgpVersionMinor", [=] { zilAgpVersionMinor(fd); }, 0x40386433, B().pad(56)},
	        {"AgpGetMode", [=] { zilAgpGetMode(fd); }, 0x40386433, B().pad(56)},
	        {"AgpBase", [=] { zilAgpBase(fd); }, 0x40386433, B().pad(56)},
	        {"AgpSize", [=] { zilAgpSize(fd); }, 0x40386433, B().pad(56)},
	        {"AgpMemoryUsed", [=] { zilAgpMemoryUsed(fd); }, 0x40386433, B().pad(56)},
	        {"AgpMemoryAvail", [=] { zilAgpMemoryAvail(fd); }, 0x40386433, B().pad(56)},
	        {"AgpVendorId", [=] { zilAgpVendorId(fd); }, 0x40386433, B().pad(56)},
	        {"AgpDeviceId", [=] { zilAgpDeviceId(fd); }, 0x40386433, B().pad(56)},
	        {"ScatterGatherAlloc", [=] { zilScatterGatherAlloc(fd, 8192, &u64_out); },
	         0xC0106438, B().u64(8192).u64(0)},
	        {"ScatterGatherFree", [=] { zilScatterGatherFree(fd, 9); }, 0x80106439,
	         B().u64(0).u64(9)},

	        /* interrupts, statistics, clients */
	        {"CtlInstHandler", [=] { zilCtlInstHandler(fd, 11); }, 0x80086414,
	         B().s32(2).s32(11)},
	        {"CtlUninstHandler", [=] { zilCtlUninstHandler(fd); }, 0x80086414,
	         B().s32(3).s32(0)},
	        {"GetInterruptFromBusID", [=] { zilGetInterruptFromBusID(fd, 1, 2, 3); },
	         0xC0106403, B().s32(0).s32(1).s32(2).s32(3)},
	        {"GetClient",
	         [=] {
		         // Nothing is set here either: after the 2 in the first four bytes the record must
		         // be 36 zero bytes, 40 = 0x28 in total.
		         int32_t a, b, c;
		         uint64_t d, e;
		         zilGetClient(fd, 2, &a, &b, &c, &d, &e);
	         },
	         0xC0286405, B().s32(2).pad(36)},
	        {"GetStats",
	         [=] {
		         // Left uninitialised: the 248 = 0xF8 bytes sent must all be zero, so the function
		         // has to send a cleared record and not the caller's content.
		         zilStats stats;
		         zilGetStats(fd, &stats);
	         },
	         0x40F86406, B().pad(248)},
	        {"DMA",
	         [=] {
		         zilDMAReq req{};
		         req.context = 3;
		         req.send_count = 2;
		         // The lists travel as addresses. Using neighbouring elements of one array gives
		         // pointers four bytes apart, so exchanging send_list and send_sizes would show.
		         req.send_list = indices;
		         req.send_sizes = indices + 1;
		         req.flags = 0x10;
		         req.request_count = 1;
		         // This field ends at offset 36 of the record, so four bytes of padding follow
		         // before the eight-byte request_list at 40.
		         req.request_size = 4096;
		         req.request_list = indices + 2;
		         req.request_sizes = indices;
		         // A count the caller has left over must not be sent: the record expects 0 here,
		         // at offset 56, where 99 would reveal a plain copy of the struct.
		         req.granted_count = 99;
		         zilDMA(fd, &req);
	         },
	         0xC0406429,
	         B().s32(3)
	                 .s32(2)
	                 .ptr(indices)
	                 .ptr(indices + 1)
	                 .u32(0x10)
	                 .s32(1)
	                 .s32(4096)
	                 .pad(4)
	                 .ptr(indices + 2)
	                 .ptr(indices)
	                 .s32(0)
	                 .pad(4)},
	};
}

// GoogleTest needs both bases: Api_test is the fixture that gives access to the fake device,
// WithParamInterface supplies GetParam.
class Request_packing : public Api_test, public ::testing::WithParamInterface<Packing>
{
};

TEST_P(Request_packing, issues_one_request_with_its_code_and_record)
{
	Packing const &p = GetParam();
	p.call();

	// Fatal, because last() needs an entry in the log. A count of one also rules out a preliminary
	// query or a retry.
	ASSERT_EQ(dev.requests().size(), 1u);
	Request const &r = dev.last();
	EXPECT_EQ(r.fd, test_fd);
	EXPECT_EQ(r.code, p.code) << std::hex << r.code;
	// A row without a record must pass a null argument; SetMaster, DropMaster, AgpAcquire and
	// AgpRelease are such rows.
	if (p.record.empty())
		EXPECT_EQ(r.arg, nullptr);
	else
		ASSERT_NE(r.arg, nullptr);
	// before holds the bytes as they were sent, ahead of any change by the device, so a reply
	// cannot disturb the comparison. Comparing vectors covers the length too.
	EXPECT_EQ(r.before, p.record);
}

// ValuesIn copies the rows, so the temporary vector may go away. The lambda replaces GoogleTest's
// numeric suffix with the row name, giving test names that end in /GetCap and so on.
INSTANTIATE_TEST_SUITE_P(Thin, Request_packing, ::testing::ValuesIn(packings()),
                         [](auto const &info) { return info.param.name; });

/* The quoted codes of the request constants themselves. */
struct Code {
	char const *name;
	unsigned int value;
	// A written-out literal, so that a mistake in the encoding macros cannot appear on both sides
	// of the comparison.
	unsigned int expected;
};

// Checks the constants without going through a function, which also covers codes no row above
// issues, such as MARK_BUFS, INFO_BUFS, MAP_BUFS and RES_CTX. Because a code includes its record's
// size, the value pins that size as well: VERSION, 0xC0406400, stands for 0x40 = 64 bytes.
TEST(Request_codes, match_the_encoding_of_every_generic_request)
{
	Code const codes[] = {
	        {"VERSION", ZIL_IOCTL_VERSION, 0xC0406400},
	        {"GET_UNIQUE", ZIL_IOCTL_GET_UNIQUE, 0xC0106401},
	        {"GET_MAGIC", ZIL_IOCTL_GET_MAGIC, 0x40046402},
	        {"IRQ_BUSID", ZIL_IOCTL_IRQ_BUSID, 0xC0106403},
	        {"GET_MAP", ZIL_IOCTL_GET_MAP, 0xC0286404},
	        {"GET_CLIENT", ZIL_IOCTL_GET_CLIENT, 0xC0286405},
	        {"GET_STATS", ZIL_IOCTL_GET_STATS, 0x40F86406},
	        {"SET_VERSION", ZIL_IOCTL_SET_VERSION, 0xC0106407},
	        {"GEM_CLOSE", ZIL_IOCTL_GEM_CLOSE, 0x80086409},
	        {"GET_CAP", ZIL_IOCTL_GET_CAP, 0xC010640C},
	        {"SET_CLIENT_CAP", ZIL_IOCTL_SET_CLIENT_CAP, 0x8010640D},
	        {"SET_UNIQUE", ZIL_IOCTL_SET_UNIQUE, 0x80106410},
	        {"AUTH_MAGIC", ZIL_IOCTL_AUTH_MAGIC, 0x80046411},
	        {"CONTROL", ZIL_IOCTL_CONTROL, 0x80086414},
	        {"ADD_MAP", ZIL_IOCTL_ADD_MAP, 0xC0286415},
	        {"ADD_BUFS", ZIL_IOCTL_ADD_BUFS, 0xC0206416},
	        {"MARK_BUFS", ZIL_IOCTL_MARK_BUFS, 0x80206417},
	        {"INFO_BUFS", ZIL_IOCTL_INFO_BUFS, 0xC0106418},
	        {"MAP_BUFS", ZIL_IOCTL_MAP_BUFS, 0xC0186419},
	        {"FREE_BUFS", ZIL_IOCTL_FREE_BUFS, 0x8010641A},
	        {"RM_MAP", ZIL_IOCTL_RM_MAP, 0x8028641B},
	        {"SET_SAREA_CTX", ZIL_IOCTL_SET_SAREA_CTX, 0x8010641C},
	        {"GET_SAREA_CTX", ZIL_IOCTL_GET_SAREA_CTX, 0xC010641D},
	        {"SET_MASTER", ZIL_IOCTL_SET_MASTER, 0x2000641E},
	        {"DROP_MASTER", ZIL_IOCTL_DROP_MASTER, 0x2000641F},
	        {"ADD_CTX", ZIL_IOCTL_ADD_CTX, 0xC0086420},
	        {"RM_CTX", ZIL_IOCTL_RM_CTX, 0xC0086421},
	        {"MOD_CTX", ZIL_IOCTL_MOD_CTX, 0x80086422},
	        {"GET_CTX", ZIL_IOCTL_GET_CTX, 0xC0086423},
	        {"SWITCH_CTX", ZIL_IOCTL_SWITCH_CTX, 0x80086424},
	        {"RES_CTX", ZIL_IOCTL_RES_CTX, 0xC0106426},
	        {"ADD_DRAW", ZIL_IOCTL_ADD_DRAW, 0xC0046427},
	        {"RM_DRAW", ZIL_IOCTL_RM_DRAW, 0xC0046428},
	        {"DMA", ZIL_IOCTL_DMA, 0xC0406429},
	        {"LOCK", ZIL_IOCTL_LOCK, 0x8008642A},
	        {"UNLOCK", ZIL_IOCTL_UNLOCK, 0x8008642B},
	        {"FINISH", ZIL_IOCTL_FINISH, 0x8008642C},
	        {"PRIME_HANDLE_TO_FD", ZIL_IOCTL_PRIME_HANDLE_TO_FD, 0xC00C642D},
	        {"PRIME_FD_TO_HANDLE", ZIL_IOCTL_PRIME_FD_TO_HANDLE, 0xC00C642E},
	        {"AGP_ACQUIRE", ZIL_IOCTL_AGP_ACQUIRE, 0x20006430},
	        {"AGP_RELEASE", ZIL_IOCTL_AGP_RELEASE, 0x20006431},
	        {"AGP_ENABLE", ZIL_IOCTL_AGP_ENABLE, 0x80086432},
	        {"AGP_INFO", ZIL_IOCTL_AGP_INFO, 0x40386433},
	        {"AGP_ALLOC", ZIL_IOCTL_AGP_ALLOC, 0xC0206434},
	        {"AGP_FREE", ZIL_IOCTL_AGP_FREE, 0x80206435},
	        {"AGP_BIND", ZIL_IOCTL_AGP_BIND, 0x80106436},
	        {"AGP_UNBIND", ZIL_IOCTL_AGP_UNBIND, 0x80106437},
	        {"SG_ALLOC", ZIL_IOCTL_SG_ALLOC, 0xC0106438},
	        {"SG_FREE", ZIL_IOCTL_SG_FREE, 0x80106439},
	        {"WAIT_VBLANK", ZIL_IOCTL_WAIT_VBLANK, 0xC018643A},
	        {"CRTC_GET_SEQUENCE", ZIL_IOCTL_CRTC_GET_SEQUENCE, 0xC018643B},
	        {"CRTC_QUEUE_SEQUENCE", ZIL_IOCTL_CRTC_QUEUE_SEQUENCE, 0xC018643C},
	        {"UPDATE_DRAW", ZIL_IOCTL_UPDATE_DRAW, 0x8018643F},
	        {"SYNCOBJ_CREATE", ZIL_IOCTL_SYNCOBJ_CREATE, 0xC00864BF},
	        {"SYNCOBJ_DESTROY", ZIL_IOCTL_SYNCOBJ_DESTROY, 0xC00864C0},
	        {"SYNCOBJ_HANDLE_TO_FD", ZIL_IOCTL_SYNCOBJ_HANDLE_TO_FD, 0xC01064C1},
	        {"SYNCOBJ_FD_TO_HANDLE", ZIL_IOCTL_SYNCOBJ_FD_TO_HANDLE, 0xC01064C2},
	        {"SYNCOBJ_WAIT", ZIL_IOCTL_SYNCOBJ_WAIT, 0xC02864C3},
	        {"SYNCOBJ_RESET", ZIL_IOCTL_SYNCOBJ_RESET, 0xC01064C4},
	        {"SYNCOBJ_SIGNAL", ZIL_IOCTL_SYNCOBJ_SIGNAL, 0xC01064C5},
	        {"SYNCOBJ_TIMELINE_WAIT", ZIL_IOCTL_SYNCOBJ_TIMELINE_WAIT, 0xC03064CA},
	        {"SYNCOBJ_QUERY", ZIL_IOCTL_SYNCOBJ_QUERY, 0xC01864CB},
	        {"SYNCOBJ_TRANSFER", ZIL_IOCTL_SYNCOBJ_TRANSFER, 0xC02064CC},
	        {"SYNCOBJ_TIMELINE_SIGNAL", ZIL_IOCTL_SYNCOBJ_TIMELINE_SIGNAL, 0xC01864CD},
	        {"SYNCOBJ_EVENTFD", ZIL_IOCTL_SYNCOBJ_EVENTFD, 0xC01864CF},
	};
	for (Code const &c : codes)
		EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(Request_codes, decode_into_direction_size_type_and_number)
{
	// 0xC03064CA splits into the top bits for both directions, 0x30 = 48 bytes, type 0x64 and
	// number 0xCA.
	unsigned int code = ZIL_IOCTL_SYNCOBJ_TIMELINE_WAIT;
	EXPECT_EQ(ZIL_IOC_DIR(code), ZIL_IOC_READWRITE);
	EXPECT_EQ(ZIL_IOC_SIZE(code), 48u);
	EXPECT_EQ(ZIL_IOC_TYPE(code), 0x64u);
	EXPECT_EQ(ZIL_IOC_NR(code), 0xCAu);
	EXPECT_FALSE(ZIL_IOC_IS_COMMAND(code));
	EXPECT_TRUE(ZIL_IOC_IS_COMMAND(0x40006446u));
	// 0x9F is the last number accepted and 0xA0 the first refused. The two codes differ in nothing
	// else, so the number alone decides.
	EXPECT_TRUE(ZIL_IOC_IS_COMMAND(0x2000649Fu));
	EXPECT_FALSE(ZIL_IOC_IS_COMMAND(0x200064A0u));
}

} // namespace
} // namespace Zil::Test
