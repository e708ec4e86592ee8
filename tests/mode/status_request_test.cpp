/* Status functions: the request code and the record bytes each one sends,
 * 0 on success and the negated errno on failure. */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

// Checks what each call puts on the wire by running it against a Fake_device, which captures the
// request and supplies the reply. packings() builds a table pairing a ready-made call with the
// request code and record bytes it must produce. Two tests walk that table, once with requests
// that succeed and once with requests that fail. The remaining tests cover repetition after an
// interruption and the values handed back through pointers. A Fake_device has to exist before a
// call is made, so every test creates one first.
std::uint16_t gamma_red[4], gamma_green[4], gamma_blue[4];
// These objects have static storage because some records carry their addresses. The call and the
// expected record must name the same object; an array captured by copy in a lambda would have
// another address and the bytes would differ.
std::uint32_t connectors[2] = {61, 62};
zilModeClip clips[2] = {{0, 0, 10, 10}, {5, 5, 20, 20}};
std::uint32_t lease_objects[3] = {51, 61, 31};
int flip_cookie;
zilModeModeInfo const crtc_mode = mode_named("1024x768", 1024, 768);

// One row of the table. The name only labels a failure through SCOPED_TRACE; the call takes no
// arguments, so the tests can run every row the same way.
struct Packing {
	std::string name;
	std::function<int()> call;
	unsigned long code;
	// Expected contents at the moment of sending, so fields that the reply fills in appear here as
	// zero.
	std::vector<std::uint8_t> record;
};

std::vector<std::uint8_t> mode_bytes(zilModeModeInfo const &m)
{
	return bytes_of(m);
}

// Takes the first part by value and appends to that copy. It joins the fixed fields of a SetCrtc
// record to the mode that follows them.
std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, std::vector<std::uint8_t> const &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

std::vector<Packing> packings()
{
	// The lambdas that need these capture them by copy and are mutable, so &id and &u64 point into
	// the closure itself. The pointers therefore stay valid after packings() has returned.
	std::uint32_t id = 0;
	std::uint64_t u64 = 0;
	// All twelve values differ, so a swapped array or a shifted element changes the record.
	std::uint32_t handles[4] = {1, 2, 3, 4}, pitches[4] = {5, 6, 7, 8},
	              offsets[4] = {9, 10, 11, 12};
	std::uint64_t modifiers[4] = {0x0100000000000001ull, 2, 3, 4};
	// Builds the expected record for both AddFB2 variants, which share one request code and one
	// layout and differ only in the modifiers.
	auto fb2 = [&](bool with_modifiers) {
		Record_bytes r;
		r.u32(0).u32(640).u32(480).u32(0x34325258).u32(2);
		// Each array is written out whole, four handles, then four pitches, then four offsets, not
		// grouped per plane.
		for (auto v : handles)
			r.u32(v);
		for (auto v : pitches)
			r.u32(v);
		for (auto v : offsets)
			r.u32(v);
		// Padding: the 5 + 12 words before it take 68 bytes, and these four bring the 64-bit
		// modifiers to offset 72, a multiple of 8.
		r.u32(0);
		// Without modifiers the four slots are still present as zeros, so the record keeps its
		// length of 72 + 32 = 104 bytes.
		for (auto v : modifiers)
			r.u64(with_modifiers ? v : 0);
		return r.bytes();
	};

	// In the SetCrtc row without a mode, pad(20) covers the five words that are 44, 10, 20, 0 and
	// 1 in the row before it, and pad(68) covers the mode. The valid mark is thus expected to be 0
	// there.
	return {
	        {"AddFB puts bpp before depth",
	         [=]() mutable { return zilModeAddFB(fd, 640, 480, 24, 32, 2560, 9, &id); },
	         0xC01C64AE,
	         Record_bytes().u32(0).u32(640).u32(480).u32(2560).u32(32).u32(24).u32(9)},
	        {"AddFB2 without modifiers leaves them zero",
	         [=]() mutable {
		         return zilModeAddFB2(fd, 640, 480, 0x34325258, handles, pitches, offsets,
		                              &id, 2);
	         },
	         0xC06864B8, fb2(false)},
	        {"AddFB2WithModifiers copies the modifiers",
	         [=]() mutable {
		         return zilModeAddFB2WithModifiers(fd, 640, 480, 0x34325258, handles,
		                                           pitches, offsets, modifiers, &id, 2);
	         },
	         0xC06864B8, fb2(true)},
	        {"RmFB sends the id alone", [] { return zilModeRmFB(fd, 44); }, 0xC00464AF,
	         Record_bytes().u32(44)},
	        {"CloseFB sends the id and a zero pad", [] { return zilModeCloseFB(fd, 44); },
	         0xC00864D0, Record_bytes().u32(44).u32(0)},
	        {"DirtyFB passes the clips through",
	         [] { return zilModeDirtyFB(fd, 44, clips, 2); }, 0xC01864B1,
	         Record_bytes().u32(44).u32(0).u32(0).u32(2).ptr(clips)},
	        {"SetCrtc with a mode marks it valid",
	         [] { return zilModeSetCrtc(fd, 51, 44, 10, 20, connectors, 2, &crtc_mode); },
	         0xC06864A2,
	         concat(Record_bytes()
	                        .ptr(connectors)
	                        .u32(2)
	                        .u32(51)
	                        .u32(44)
	                        .u32(10)
	                        .u32(20)
	                        .u32(0)
	                        .u32(1),
	                mode_bytes(crtc_mode))},
	        {"SetCrtc without a mode sends a zero mode",
	         [] { return zilModeSetCrtc(fd, 51, 0, 0, 0, nullptr, 0, nullptr); }, 0xC06864A2,
	         Record_bytes().u64(0).u32(0).u32(51).pad(20).pad(68)},
	        {"SetCursor sets the buffer", [] { return zilModeSetCursor(fd, 51, 9, 64, 32); },
	         0xC01C64A3, Record_bytes().u32(1).u32(51).s32(0).s32(0).u32(64).u32(32).u32(9)},
	        {"SetCursor2 adds the hot spot",
	         [] { return zilModeSetCursor2(fd, 51, 9, 64, 32, -3, 7); }, 0xC02464BB,
	         Record_bytes().u32(1).u32(51).s32(0).s32(0).u32(64).u32(32).u32(9).s32(-3).s32(7)},
	        {"MoveCursor moves only", [] { return zilModeMoveCursor(fd, 51, -5, 600); },
	         0xC01C64A3, Record_bytes().u32(2).u32(51).s32(-5).s32(600).u32(0).u32(0).u32(0)},
	        {"CrtcGetGamma passes the arrays",
	         [] { return zilModeCrtcGetGamma(fd, 51, 4, gamma_red, gamma_green, gamma_blue); },
	         0xC02064A4,
	         Record_bytes().u32(51).u32(4).ptr(gamma_red).ptr(gamma_green).ptr(gamma_blue)},
	        {"CrtcSetGamma passes the arrays",
	         [] { return zilModeCrtcSetGamma(fd, 51, 4, gamma_red, gamma_green, gamma_blue); },
	         0xC02064A5,
	         Record_bytes().u32(51).u32(4).ptr(gamma_red).ptr(gamma_green).ptr(gamma_blue)},
	        {"SetPlane puts src_h before src_w",
	         [] {
		         // The call ends with width 640 and height 480, while the record ends with 480 and
		         // then 640. The two must differ for a swap to show.
		         return zilModeSetPlane(fd, 31, 51, 44, 0, -16, 8, 800, 600, 1, 2, 640,
		                                480);
	         },
	         0xC03064B7,
	         Record_bytes()
	                 .u32(31)
	                 .u32(51)
	                 .u32(44)
	                 .u32(0)
	                 .s32(-16)
	                 .s32(8)
	                 .u32(800)
	                 .u32(600)
	                 .u32(1)
	                 .u32(2)
	                 .u32(480)
	                 .u32(640)},
	        {"PageFlip has target 0",
	         [] { return zilModePageFlip(fd, 51, 44, 1, &flip_cookie); }, 0xC01864B0,
	         Record_bytes().u32(51).u32(44).u32(1).u32(0).ptr(&flip_cookie)},
	        {"PageFlipTarget sends the target",
	         [] { return zilModePageFlipTarget(fd, 51, 44, 3, &flip_cookie, 1234); },
	         0xC01864B0, Record_bytes().u32(51).u32(44).u32(3).u32(1234).ptr(&flip_cookie)},
	        {"ObjectSetProperty",
	         [] {
		         // The value is the last argument but the first field, followed by property 7,
		         // object 51 and the type. The closing zero word fills the record up to 24 bytes.
		         return zilModeObjectSetProperty(fd, 51, 0xcccccccc, 7,
		                                         0x1122334455667788ull);
	         },
	         0xC01864BA,
	         Record_bytes().u64(0x1122334455667788ull).u32(7).u32(51).u32(0xcccccccc).u32(0)},
	        {"ConnectorSetProperty", [] { return zilModeConnectorSetProperty(fd, 61, 7, 42); },
	         0xC01064AB, Record_bytes().u64(42).u32(7).u32(61)},
	        {"DestroyPropertyBlob sends the id alone",
	         [] { return zilModeDestroyPropertyBlob(fd, 99); }, 0xC00464BE,
	         Record_bytes().u32(99)},
	        {"CreateDumbBuffer puts height before width",
	         [=]() mutable {
		         // Only somewhere for the reply to go: the record holds no addresses of these, and
		         // their values are not checked here.
		         std::uint32_t h, p;
		         return zilModeCreateDumbBuffer(fd, 640, 480, 32, 0, &h, &p, &u64);
	         },
	         0xC02064B2, Record_bytes().u32(480).u32(640).u32(32).u32(0).u32(0).u32(0).u64(0)},
	        {"MapDumbBuffer", [=]() mutable { return zilModeMapDumbBuffer(fd, 5, &u64); },
	         0xC01064B3, Record_bytes().u32(5).u32(0).u64(0)},
	        {"DestroyDumbBuffer sends the handle alone",
	         [] { return zilModeDestroyDumbBuffer(fd, 5); }, 0xC00464B4, Record_bytes().u32(5)},
	        {"RevokeLease sends the id alone", [] { return zilModeRevokeLease(fd, 3); },
	         0xC00464C9, Record_bytes().u32(3)},
	        {"CreateLease passes the objects",
	         [=]() mutable { return zilModeCreateLease(fd, lease_objects, 3, 0x80000, &id); },
	         0xC01864C6, Record_bytes().ptr(lease_objects).u32(3).u32(0x80000).u32(0).u32(0)},
	};
}

TEST(Status_request, each_function_sends_its_code_and_record)
{
	for (auto const &p : packings()) {
		SCOPED_TRACE(p.name);
		// A new device for each row keeps the request count below at one.
		Fake_device dev;
		EXPECT_EQ(p.call(), 0);
		// Must hold before last() is used, hence ASSERT, which also ends the test for the
		// remaining rows.
		ASSERT_EQ(dev.requests().size(), 1u);
		EXPECT_EQ(dev.last().fd, fd);
		EXPECT_EQ(dev.last().code, p.code);
		// Vector equality compares the length too, so a record that is too short or too long fails
		// as well.
		EXPECT_EQ(dev.last().before, p.record);
	}
}

TEST(Status_request, a_failure_gives_the_negated_errno)
{
	for (auto const &p : packings()) {
		SCOPED_TRACE(p.name);
		Fake_device dev;
		dev.otherwise(Fake_device::failure(EINVAL));
		EXPECT_EQ(p.call(), -EINVAL);
		// A second errno on the same call shows that the result follows the device and is not a
		// fixed value.
		dev.otherwise(Fake_device::failure(ENOSYS));
		EXPECT_EQ(p.call(), -ENOSYS);
	}
}

TEST(Status_request, interrupted_requests_are_repeated)
{
	Fake_device dev;
	dev.fail_times(ZIL_IOCTL_MODE_RMFB, 2, EINTR);
	EXPECT_EQ(zilModeRmFB(fd, 44), 0);
	// Two interrupted attempts plus the one that succeeds make three; the caller sees only the
	// final 0.
	EXPECT_EQ(dev.count(ZIL_IOCTL_MODE_RMFB), 3u);
}

/* The values a status function reports, written only on success. */
TEST(Status_request, out_values_come_from_a_successful_reply_only)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_ADDFB,
	       Fake_device::reply<zil_mode_fb_cmd>([](zil_mode_fb_cmd &r) { r.fb_id = 81; }));
	dev.on(ZIL_IOCTL_MODE_ADDFB2,
	       Fake_device::reply<zil_mode_fb_cmd2>([](zil_mode_fb_cmd2 &r) { r.fb_id = 82; }));
	dev.on(ZIL_IOCTL_MODE_CREATE_DUMB,
	       Fake_device::reply<zil_mode_create_dumb>([](zil_mode_create_dumb &r) {
		       r.handle = 5;
		       r.pitch = 2560;
		       // Consistent with the request: 640 pixels of 32 bits give a pitch of 2560 bytes,
		       // and 2560 * 480 = 1228800.
		       r.size = 1228800;
	       }));
	dev.on(ZIL_IOCTL_MODE_MAP_DUMB, Fake_device::reply<zil_mode_map_dumb>(
	                                        [](zil_mode_map_dumb &r) { r.offset = 0x10000; }));
	dev.on(ZIL_IOCTL_MODE_CREATE_LEASE,
	       Fake_device::reply<zil_mode_create_lease>([](zil_mode_create_lease &r) {
		       r.lessee_id = 3;
		       r.fd = 12;
	       }));
	std::uint32_t handles[4] = {1}, pitches[4] = {2560}, offsets[4] = {};

	std::uint32_t id = 0, handle = 0, pitch = 0;
	std::uint64_t size = 0, offset = 0;
	EXPECT_EQ(zilModeAddFB(fd, 640, 480, 24, 32, 2560, 9, &id), 0);
	EXPECT_EQ(id, 81u);
	// id still holds 81 here, so the 82 checked next can only come from this reply.
	EXPECT_EQ(zilModeAddFB2(fd, 640, 480, 0x34325258, handles, pitches, offsets, &id, 0), 0);
	EXPECT_EQ(id, 82u);
	EXPECT_EQ(zilModeCreateDumbBuffer(fd, 640, 480, 32, 0, &handle, &pitch, &size), 0);
	EXPECT_EQ(handle, 5u);
	EXPECT_EQ(pitch, 2560u);
	EXPECT_EQ(size, 1228800u);
	EXPECT_EQ(zilModeMapDumbBuffer(fd, 5, &offset), 0);
	EXPECT_EQ(offset, 0x10000u);
	// Unlike the other calls here, success returns the descriptor from the reply, 12, and not 0;
	// the lessee id goes out through the pointer.
	EXPECT_EQ(zilModeCreateLease(fd, lease_objects, 3, 0, &id), 12);
	EXPECT_EQ(id, 3u);

	dev.otherwise(Fake_device::failure(EACCES));
	// These five codes were given replies of their own above, so each one is switched to failure
	// by its code.
	for (unsigned long code :
	     {ZIL_IOCTL_MODE_ADDFB, ZIL_IOCTL_MODE_ADDFB2, ZIL_IOCTL_MODE_CREATE_DUMB,
	      ZIL_IOCTL_MODE_MAP_DUMB, ZIL_IOCTL_MODE_CREATE_LEASE})
		dev.fail(code, EACCES);
	// The marker differs from zero and from every reply value above, so both a stale write and a
	// clearing of the output would be noticed.
	id = handle = pitch = 0xdead;
	size = offset = 0xdead;
	EXPECT_EQ(zilModeAddFB(fd, 640, 480, 24, 32, 2560, 9, &id), -EACCES);
	EXPECT_EQ(zilModeAddFB2(fd, 640, 480, 0x34325258, handles, pitches, offsets, &id, 0),
	          -EACCES);
	EXPECT_EQ(zilModeCreateDumbBuffer(fd, 640, 480, 32, 0, &handle, &pitch, &size), -EACCES);
	EXPECT_EQ(zilModeMapDumbBuffer(fd, 5, &offset), -EACCES);
	EXPECT_EQ(zilModeCreateLease(fd, lease_objects, 3, 0, &id), -EACCES);
	// One check covers three calls, since AddFB, AddFB2 and CreateLease were all given &id.
	EXPECT_EQ(id, 0xdeadu);
	EXPECT_EQ(handle, 0xdeadu);
	EXPECT_EQ(pitch, 0xdeadu);
	EXPECT_EQ(size, 0xdeadu);
	EXPECT_EQ(offset, 0xdeadu);
}

} // namespace
