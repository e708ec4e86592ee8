/* Getters of one record: CRTCs and frame buffers. */
#include <gtest/gtest.h>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

// Tests the getters that need one request and one allocated record: CRTC, both frame buffer forms
// and, for failures, the encoder. A scripted reply changes the record in place, the getter turns
// it into its own result type, and the test compares the bytes sent and the fields returned.
// Results go back through the matching free function, which also takes null. Failures are checked
// in one table, since these getters share the same contract of null plus errno.
TEST(Crtc, a_valid_mode_gives_the_mode_and_its_size)
{
	Fake_device dev;
	zilModeModeInfo mode = mode_named("1920x1200", 1920, 1200);
	dev.on(ZIL_IOCTL_MODE_GETCRTC, Fake_device::reply<zil_mode_crtc>([&](zil_mode_crtc &r) {
		       r.fb_id = 44;
		       r.x = 10;
		       r.y = 20;
		       r.gamma_size = 256;
		       r.mode_valid = 1;
		       r.mode = mode;
	       }));
	zilModeCrtc *crtc = zilModeGetCrtc(fd, 51);
	ASSERT_NE(crtc, nullptr);
	EXPECT_EQ(dev.last().code, 0xC06864A1u);
	zil_mode_crtc sent{};
	sent.crtc_id = 51;
	// Comparing the whole record shows that everything except the id goes out as zero.
	EXPECT_EQ(dev.last().before, bytes_of(sent));
	EXPECT_EQ(crtc->crtc_id, 51u);
	EXPECT_EQ(crtc->buffer_id, 44u);
	EXPECT_EQ(crtc->x, 10u);
	EXPECT_EQ(crtc->y, 20u);
	EXPECT_EQ(crtc->gamma_size, 256);
	EXPECT_EQ(crtc->mode_valid, 1);
	// Width and height do not come from fields of their own in the reply; they repeat the 1920 and
	// 1200 of the mode.
	EXPECT_EQ(crtc->width, 1920u);
	EXPECT_EQ(crtc->height, 1200u);
	EXPECT_EQ(bytes_of(crtc->mode), bytes_of(mode));
	zilModeFreeCrtc(crtc);
	zilModeFreeCrtc(nullptr);
}

TEST(Crtc, no_valid_mode_leaves_mode_and_size_zero)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_GETCRTC, Fake_device::reply<zil_mode_crtc>([](zil_mode_crtc &r) {
		       r.fb_id = 44;
		       r.x = 10;
		       r.y = 20;
		       r.mode_valid = 0;
		       // The reply carries a filled mode beside mode_valid 0, so a getter that copied the
		       // mode without looking at the flag would fail here.
		       r.mode = mode_named("stale", 640, 480);
	       }));
	zilModeCrtc *crtc = zilModeGetCrtc(fd, 51);
	ASSERT_NE(crtc, nullptr);
	EXPECT_EQ(crtc->buffer_id, 44u);
	EXPECT_EQ(crtc->x, 10u);
	EXPECT_EQ(crtc->y, 20u);
	EXPECT_EQ(crtc->width | crtc->height, 0u);
	EXPECT_EQ(bytes_of(crtc->mode), std::vector<std::uint8_t>(68, 0));
	zilModeFreeCrtc(crtc);
}

TEST(Frame_buffer, get_FB_copies_the_seven_reply_fields)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_GETFB, Fake_device::reply<zil_mode_fb_cmd>([](zil_mode_fb_cmd &r) {
		       // The id sent by the caller is kept, and the other six fields get distinct values
		       // so that a swapped pair shows up.
		       r = {r.fb_id, 640, 480, 2560, 32, 24, 9};
	       }));
	zilModeFB *fb = zilModeGetFB(fd, 44);
	ASSERT_NE(fb, nullptr);
	EXPECT_EQ(dev.last().code, 0xC01C64ADu);
	EXPECT_EQ(dev.last().before, Record_bytes().u32(44).pad(24).bytes());
	EXPECT_EQ(
	        bytes_of(*fb),
	        Record_bytes().u32(44).u32(640).u32(480).u32(2560).u32(32).u32(24).u32(9).bytes());
	zilModeFreeFB(fb);
	zilModeFreeFB(nullptr);
}

TEST(Frame_buffer, get_FB2_reports_the_id_asked_for_and_the_first_modifier)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_GETFB2, Fake_device::reply<zil_mode_fb_cmd2>([](zil_mode_fb_cmd2 &r) {
		       // The id differs from the 44 in the request, which tells apart a result taken from
		       // the argument and one taken from the reply.
		       r.fb_id = 999;
		       r.width = 640;
		       r.height = 480;
		       r.pixel_format = 0x34325258;
		       r.flags = 2;
		       for (unsigned i = 0; i < 4; i++) {
			       r.handles[i] = 10 + i;
			       r.pitches[i] = 20 + i;
			       r.offsets[i] = 30 + i;
			       // The four modifiers differ, from 0x100 to 0x103, so the single modifier of the
			       // result can be traced to entry 0.
			       r.modifier[i] = 0x100 + i;
		       }
	       }));
	zilModeFB2 *fb = zilModeGetFB2(fd, 44);
	ASSERT_NE(fb, nullptr);
	EXPECT_EQ(dev.last().code, 0xC06864CEu);
	zil_mode_fb_cmd2 sent{};
	sent.fb_id = 44;
	EXPECT_EQ(dev.last().before, bytes_of(sent));
	EXPECT_EQ(fb->fb_id, 44u);
	EXPECT_EQ(fb->width, 640u);
	EXPECT_EQ(fb->height, 480u);
	EXPECT_EQ(fb->pixel_format, 0x34325258u);
	EXPECT_EQ(fb->flags, 2u);
	EXPECT_EQ(fb->modifier, 0x100u);
	for (unsigned i = 0; i < 4; i++) {
		EXPECT_EQ(fb->handles[i], 10 + i);
		EXPECT_EQ(fb->pitches[i], 20 + i);
		EXPECT_EQ(fb->offsets[i], 30 + i);
	}
	zilModeFreeFB2(fb);
	zilModeFreeFB2(nullptr);
}

TEST(Single_record_getter, a_failed_request_or_allocation_gives_null)
{
	struct Case {
		char const *name;
		unsigned long code;
		// Returning void pointers lets one loop serve four result types. Nothing is freed, because
		// null is expected from both calls.
		std::function<void *()> get;
	} const cases[] = {
	        {"crtc", ZIL_IOCTL_MODE_GETCRTC, [] { return (void *)zilModeGetCrtc(fd, 51); }},
	        {"fb", ZIL_IOCTL_MODE_GETFB, [] { return (void *)zilModeGetFB(fd, 44); }},
	        {"fb2", ZIL_IOCTL_MODE_GETFB2, [] { return (void *)zilModeGetFB2(fd, 44); }},
	        {"encoder", ZIL_IOCTL_MODE_GETENCODER,
	         [] { return (void *)zilModeGetEncoder(fd, 71); }},
	};
	for (auto const &c : cases) {
		SCOPED_TRACE(c.name);
		Fake_device dev;
		dev.fail(c.code, ENOENT);
		errno = 0;
		EXPECT_EQ(c.get(), nullptr);
		EXPECT_EQ(errno, ENOENT);

		// This replaces the failing answer, so the request now succeeds and the null below can
		// come just from the allocation.
		dev.on(c.code, Fake_device::success());
		zil_alloc_fail_nth(1);
		errno = 0;
		EXPECT_EQ(c.get(), nullptr);
		EXPECT_EQ(errno, ENOMEM);
		zil_alloc_fail_nth(0);
	}
}

} // namespace
