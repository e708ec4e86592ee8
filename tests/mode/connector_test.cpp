/* Connectors: the connector loop and its one-mode buffer, encoders and the
 * CRTCs they allow, connector type names. */
#include <gtest/gtest.h>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

/* A connector as the device reports it. */
struct Connector {
	// The ids only have to match what the tests expect back; reply() names 71 as the encoder in
	// use.
	std::vector<std::uint32_t> encoders{71, 72};
	std::vector<zilModeModeInfo> modes{mode_named("1920x1080", 1920, 1080),
	                                   mode_named("1280x720", 1280, 720)};
	std::vector<std::uint32_t> props{1, 2, 3};
	// Keep this as long as props: reply() fills both arrays but reports one count for them, taken
	// from props.
	std::vector<std::uint64_t> prop_values{10, 20, 30};
	std::uint32_t subpixel = 0;

	void reply(zil_mode_get_connector &r) const
	{
		// The request's count is the room offered, and the count written back is the full size
		// even when the room is smaller, which is how the caller learns that it must ask again.
		r.count_encoders = put(r.encoders_ptr, r.count_encoders, encoders);
		r.count_modes = put(r.modes_ptr, r.count_modes, modes);
		// This has to come before the props line, which overwrites count_props. Swapped,
		// prop_values would be measured against the replied count instead of the room that the
		// caller offered.
		put(r.prop_values_ptr, r.count_props, prop_values);
		r.count_props = put(r.props_ptr, r.count_props, props);
		r.encoder_id = 71;
		r.connector_type = 11;
		r.connector_type_id = 1;
		r.connection = 1;
		r.mm_width = 520;
		r.mm_height = 290;
		r.subpixel = subpixel;
	}
};

class Connector_test : public ::testing::Test
{
protected:
	Fake_device dev;
	Connector conn;

	// The handler captures this and reads conn at each request, so a test may change conn after
	// calling serve(). before_reply runs ahead of the answer and gets the request's number, where
	// 1 is the second request.
	void serve(std::function<void(std::size_t nth)> before_reply = {})
	{
		dev.on(ZIL_IOCTL_MODE_GETCONNECTOR, [this, before_reply](Incoming_request &c) {
			if (before_reply)
				before_reply(c.nth);
			conn.reply(c.record<zil_mode_get_connector>());
			return 0;
		});
	}

	// Gives the records as they were passed in, before the reply was written over them, so the
	// counts and pointers are those the library offered.
	std::vector<zil_mode_get_connector> sent() const
	{
		std::vector<zil_mode_get_connector> out;
		for (auto const &r : dev.requests_of(ZIL_IOCTL_MODE_GETCONNECTOR))
			out.push_back(r.sent<zil_mode_get_connector>());
		return out;
	}
};

// Compares whole records byte by byte. The length comes from want alone, so got must hold at least
// that many modes.
bool same_modes(zilModeModeInfo const *got, std::vector<zilModeModeInfo> const &want)
{
	return got && std::memcmp(got, want.data(), want.size() * sizeof(zilModeModeInfo)) == 0;
}

TEST_F(Connector_test, copies_every_field_and_array_of_the_reply)
{
	serve();
	zilModeConnector *c = zilModeGetConnector(fd, 61);
	ASSERT_NE(c, nullptr);
	// The code is a literal, not the macro that serve() registers, so a changed macro value fails
	// here.
	EXPECT_EQ(dev.last().code, 0xC05064A7u);
	EXPECT_EQ(c->connector_id, 61u);
	EXPECT_EQ(c->encoder_id, 71u);
	EXPECT_EQ(c->connector_type, 11u);
	EXPECT_EQ(c->connector_type_id, 1u);
	EXPECT_EQ(c->connection, 1u);
	EXPECT_EQ(c->mm_width, 520u);
	EXPECT_EQ(c->mm_height, 290u);
	ASSERT_EQ(c->count_modes, 2);
	EXPECT_TRUE(same_modes(c->modes, conn.modes));
	EXPECT_EQ(array_of(c->props, c->count_props), conn.props);
	EXPECT_EQ(array_of(c->prop_values, c->count_props), conn.prop_values);
	EXPECT_EQ(array_of(c->encoders, c->count_encoders), conn.encoders);
	zilModeFreeConnector(c);
	// Null has to be accepted: the allocation sweep below hands the result of failed calls
	// straight to this function.
	zilModeFreeConnector(nullptr);
}

TEST_F(Connector_test, subpixel_is_the_replied_value_plus_one)
{
	for (std::uint32_t value : {0u, 1u, 5u}) {
		conn.subpixel = value;
		serve();
		zilModeConnector *c = zilModeGetConnector(fd, 61);
		ASSERT_NE(c, nullptr);
		// The replied 0, 1 and 5 must come out as 1, 2 and 6.
		EXPECT_EQ(c->subpixel, value + 1);
		zilModeFreeConnector(c);
	}
}

TEST_F(Connector_test, get_connector_offers_no_mode_first_and_current_offers_one)
{
	serve();
	zilModeFreeConnector(zilModeGetConnector(fd, 61));
	zilModeFreeConnector(zilModeGetConnectorCurrent(fd, 61));
	auto s = sent();
	// Each getter makes two requests when nothing grows, one to learn the counts and one to fetch.
	// s[2] is therefore the first request of zilModeGetConnectorCurrent.
	ASSERT_EQ(s.size(), 4u);

	zil_mode_get_connector plain{};
	plain.connector_id = 61;
	// Comparing with a record that is zero apart from the id rejects any stray count or pointer in
	// the first request.
	EXPECT_EQ(dev.requests()[0].before, bytes_of(plain));

	EXPECT_EQ(s[2].connector_id, 61u);
	EXPECT_EQ(s[2].count_modes, 1u);
	EXPECT_NE(s[2].modes_ptr, 0u);
	// The OR of unsigned values is zero just when each of them is, so one check covers several
	// fields.
	EXPECT_EQ(s[2].count_props | s[2].count_encoders, 0u);
	EXPECT_EQ(s[2].props_ptr | s[2].prop_values_ptr | s[2].encoders_ptr, 0u);
}

TEST_F(Connector_test, a_zero_mode_count_passes_the_one_mode_buffer)
{
	conn.modes.clear();
	// Both property arrays are emptied together because they share one count.
	conn.props.clear();
	conn.prop_values.clear();
	serve();
	for (auto get : {zilModeGetConnector, zilModeGetConnectorCurrent}) {
		// Drops the requests of the previous getter, so that s[0] and s[1] belong to this one.
		dev.clear_log();
		zilModeConnector *c = get(fd, 61);
		ASSERT_NE(c, nullptr);
		auto s = sent();
		ASSERT_EQ(s.size(), 2u);
		EXPECT_EQ(s[1].count_modes, 1u);
		EXPECT_NE(s[1].modes_ptr, 0u);
		// This getter already offered its buffer in the first request, and the second must reuse
		// the same address. The other getter offered none there, so it has nothing to compare.
		if (get == zilModeGetConnectorCurrent) {
			EXPECT_EQ(s[1].modes_ptr, s[0].modes_ptr);
		}
		EXPECT_EQ(s[1].count_props, 0u);
		EXPECT_EQ(s[1].props_ptr | s[1].prop_values_ptr, 0u);
		EXPECT_EQ(s[1].count_encoders, 2u);
		// The buffer offered must not leak into the result: no modes replied means a count of zero
		// and a null array.
		EXPECT_EQ(c->count_modes, 0);
		EXPECT_EQ(c->modes, nullptr);
		EXPECT_EQ(c->props, nullptr);
		EXPECT_EQ(c->prop_values, nullptr);
		zilModeFreeConnector(c);
	}
}

TEST_F(Connector_test, growth_prepares_again_from_that_reply_without_a_count_only_request)
{
	/* The second reply adds a mode and an encoder; the third fits. */
	serve([this](std::size_t nth) {
		// The change lands after the second request has offered room for two modes and two
		// encoders, so the reply reports three of each and neither fits.
		if (nth == 1) {
			conn.modes.push_back(mode_named("800x600", 800, 600));
			conn.encoders.push_back(73);
		}
	});
	zilModeConnector *c = zilModeGetConnector(fd, 61);
	ASSERT_NE(c, nullptr);
	auto s = sent();
	// Starting over with a count-only request would make four. The third request takes its sizes
	// of 3 directly from the reply that did not fit.
	ASSERT_EQ(s.size(), 3u);
	EXPECT_EQ(s[1].count_modes, 2u);
	EXPECT_EQ(s[2].count_modes, 3u);
	EXPECT_EQ(s[2].count_encoders, 3u);
	EXPECT_EQ(s[2].count_props, 3u);
	EXPECT_NE(s[2].modes_ptr, 0u);
	EXPECT_EQ(c->count_modes, 3);
	EXPECT_TRUE(same_modes(c->modes, conn.modes));
	EXPECT_EQ(array_of(c->encoders, c->count_encoders), conn.encoders);
	zilModeFreeConnector(c);
}

TEST_F(Connector_test, modes_that_appear_later_leave_the_one_mode_buffer_for_an_array)
{
	/* No modes at first: the one-mode buffer is offered; then two modes
	 * appear and the next request carries an array of two. */
	auto modes = conn.modes;
	// The local copy keeps the two modes, both for the handler to put back and for the final
	// comparison.
	conn.modes.clear();
	serve([this, modes](std::size_t nth) {
		if (nth == 1)
			conn.modes = modes;
	});
	zilModeConnector *c = zilModeGetConnector(fd, 61);
	ASSERT_NE(c, nullptr);
	auto s = sent();
	ASSERT_EQ(s.size(), 3u);
	EXPECT_EQ(s[1].count_modes, 1u);
	EXPECT_EQ(s[2].count_modes, 2u);
	// The buffer holds one mode, so two need separate storage. A request with the old address and
	// a count of two would let the reply run past it.
	EXPECT_NE(s[2].modes_ptr, s[1].modes_ptr);
	EXPECT_TRUE(same_modes(c->modes, modes));
	zilModeFreeConnector(c);
}

TEST_F(Connector_test, a_count_that_drops_to_zero_passes_no_array_of_an_earlier_attempt)
{
	/* The second reply adds a mode while the properties and encoders went
	 * away: the third request offers no props, prop_values or encoders. */
	serve([this](std::size_t nth) {
		if (nth == 1) {
			// The added mode outgrows the room for two and brings about the third request, in
			// which the emptied arrays can be observed.
			conn.modes.push_back(mode_named("800x600", 800, 600));
			conn.props.clear();
			conn.prop_values.clear();
			conn.encoders.clear();
		}
	});
	zilModeConnector *c = zilModeGetConnector(fd, 61);
	ASSERT_NE(c, nullptr);
	auto s = sent();
	ASSERT_EQ(s.size(), 3u);
	// Shows that the second request did offer arrays, so the null pointers in the third mean they
	// were dropped and not merely never set.
	EXPECT_NE(s[1].props_ptr, 0u);
	EXPECT_EQ(s[2].count_props, 0u);
	EXPECT_EQ(s[2].count_encoders, 0u);
	EXPECT_EQ(s[2].props_ptr, 0u);
	EXPECT_EQ(s[2].prop_values_ptr, 0u);
	EXPECT_EQ(s[2].encoders_ptr, 0u);
	EXPECT_EQ(s[2].count_modes, 3u);
	EXPECT_EQ(c->count_props, 0);
	EXPECT_EQ(c->props, nullptr);
	EXPECT_EQ(c->prop_values, nullptr);
	EXPECT_EQ(c->count_encoders, 0);
	EXPECT_EQ(c->encoders, nullptr);
	EXPECT_TRUE(same_modes(c->modes, conn.modes));
	zilModeFreeConnector(c);
}

TEST_F(Connector_test, current_with_one_mode_replied_allocates_an_array_of_one)
{
	conn.modes.resize(1);
	serve();
	zilModeConnector *c = zilModeGetConnectorCurrent(fd, 61);
	ASSERT_NE(c, nullptr);
	auto s = sent();
	ASSERT_EQ(s.size(), 2u);
	EXPECT_EQ(s[1].count_modes, 1u);
	// The count is 1 in both requests, so only the address tells the array from the one-mode
	// buffer.
	EXPECT_NE(s[1].modes_ptr, s[0].modes_ptr);
	EXPECT_TRUE(same_modes(c->modes, conn.modes));
	zilModeFreeConnector(c);
}

TEST_F(Connector_test, a_failed_request_gives_null)
{
	serve();
	// Calls are numbered from zero across the whole test. The first getter passes request 0 and
	// fails at request 1; the second fails at its first request, number 2. That makes three in
	// all.
	dev.on_call(1, Fake_device::failure(EPERM));
	errno = 0;
	EXPECT_EQ(zilModeGetConnector(fd, 61), nullptr);
	EXPECT_EQ(errno, EPERM);
	dev.on_call(2, Fake_device::failure(ENOENT));
	EXPECT_EQ(zilModeGetConnector(fd, 61), nullptr);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(dev.requests().size(), 3u);
}

TEST_F(Connector_test, every_failed_allocation_releases_everything)
{
	serve();
	// The body returns whether a connector came out. The expected 9 is tied to the number of
	// allocations in one successful call, so adding or removing one means changing it.
	unsigned long n = sweep_allocations([] {
		zilModeConnector *c = zilModeGetConnector(fd, 61);
		zilModeFreeConnector(c);
		return c != nullptr;
	});
	EXPECT_EQ(n, 9u); /* four arrays, the record, four copies */
}

TEST(Attach_mode, sends_the_connector_and_a_copy_of_the_mode)
{
	Fake_device dev;
	zilModeModeInfo mode = mode_named("2560x1440", 2560, 1440);
	// Both functions share one signature and one record layout and differ in the request code, so
	// a single loop covers them.
	struct Case {
		int (*fn)(int, std::uint32_t, zilModeModeInfo const *);
		unsigned long code;
	} const cases[] = {{zilModeAttachMode, 0xC04864A8u}, {zilModeDetachMode, 0xC04864A9u}};
	for (auto const &c : cases) {
		EXPECT_EQ(c.fn(fd, 61, &mode), 0);
		EXPECT_EQ(dev.last().code, c.code);
		zil_mode_mode_cmd want{};
		want.connector_id = 61;
		want.mode = mode;
		EXPECT_EQ(dev.last().before, bytes_of(want));
		// The failure is set for this code alone, so failing the attach request leaves the detach
		// case to succeed first. The functions return the negated errno, not -1.
		dev.fail(c.code, EINVAL);
		EXPECT_EQ(c.fn(fd, 61, &mode), -EINVAL);
	}
	// Taken before the null call to show that a missing mode is refused without any request being
	// made.
	std::size_t made = dev.requests().size();
	EXPECT_EQ(zilModeAttachMode(fd, 61, nullptr), -EINVAL);
	EXPECT_EQ(dev.requests().size(), made);
}

TEST(Encoder, copies_the_five_reply_fields)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_GETENCODER,
	       Fake_device::reply<zil_mode_get_encoder>([](zil_mode_get_encoder &r) {
		       r.encoder_type = 2;
		       r.crtc_id = 51;
		       r.possible_crtcs = 0x5;
		       r.possible_clones = 0x2;
	       }));
	zilModeEncoder *enc = zilModeGetEncoder(fd, 71);
	ASSERT_NE(enc, nullptr);
	EXPECT_EQ(dev.last().code, 0xC01464A6u);
	// The id takes 4 bytes and the 16 zero bytes after it are the four fields still to be filled
	// by the reply, 20 in all.
	EXPECT_EQ(dev.last().before, Record_bytes().u32(71).pad(16).bytes());
	// The reply above never sets the id, so 71 is the value from the request, left in the record.
	EXPECT_EQ(enc->encoder_id, 71u);
	EXPECT_EQ(enc->encoder_type, 2u);
	EXPECT_EQ(enc->crtc_id, 51u);
	EXPECT_EQ(enc->possible_crtcs, 0x5u);
	EXPECT_EQ(enc->possible_clones, 0x2u);
	zilModeFreeEncoder(enc);

	dev.fail(ZIL_IOCTL_MODE_GETENCODER, ENOENT);
	EXPECT_EQ(zilModeGetEncoder(fd, 71), nullptr);
	EXPECT_EQ(errno, ENOENT);
}

class Possible_crtcs : public ::testing::Test
{
protected:
	Fake_device dev;
	std::uint32_t encoders[3] = {71, 72, 73};
	// Built by hand and pointing at the fixture's own array, so it must not be passed to
	// zilModeFreeConnector.
	zilModeConnector conn{};

	void SetUp() override
	{
		conn.count_encoders = 3;
		conn.encoders = encoders;
		dev.on(ZIL_IOCTL_MODE_GETENCODER, [](Incoming_request &c) {
			auto &r = c.record<zil_mode_get_encoder>();
			// The id sent in the request picks the mask: 71 gives 0x1, 72 gives 0x4, and 73 gives
			// none.
			r.possible_crtcs = r.encoder_id == 71 ? 0x1 : r.encoder_id == 72 ? 0x4 : 0;
			return 0;
		});
	}
};

TEST_F(Possible_crtcs, ors_the_masks_of_every_encoder_in_order)
{
	// 0x1 | 0x4 | 0 is 0x5. Encoder 73 adds nothing, yet it must still be asked, as the count of
	// three requests shows.
	EXPECT_EQ(zilModeConnectorGetPossibleCrtcs(fd, &conn), 0x5u);
	auto requests = dev.requests_of(ZIL_IOCTL_MODE_GETENCODER);
	ASSERT_EQ(requests.size(), 3u);
	for (std::size_t i = 0; i < 3; i++)
		EXPECT_EQ(requests[i].sent<zil_mode_get_encoder>().encoder_id, encoders[i]);
}

TEST_F(Possible_crtcs, no_encoders_or_no_crtc_give_zero_with_enoent)
{
	conn.count_encoders = 0;
	errno = 0;
	EXPECT_EQ(zilModeConnectorGetPossibleCrtcs(fd, &conn), 0u);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(dev.requests().size(), 0u);

	conn.count_encoders = 1;
	// Selects encoder 73 alone. Its request succeeds with an empty mask, so ENOENT here comes from
	// the combined result and not from the device.
	conn.encoders = &encoders[2];
	errno = 0;
	EXPECT_EQ(zilModeConnectorGetPossibleCrtcs(fd, &conn), 0u);
	EXPECT_EQ(errno, ENOENT);
}

TEST_F(Possible_crtcs, a_failed_encoder_ends_at_once)
{
	// The second encoder fails. The 0x1 already gathered from the first is discarded, and the
	// third is not asked, which leaves two requests.
	dev.on_call(1, Fake_device::failure(EIO));
	errno = 0;
	EXPECT_EQ(zilModeConnectorGetPossibleCrtcs(fd, &conn), 0u);
	EXPECT_EQ(errno, EIO);
	EXPECT_EQ(dev.requests().size(), 2u);
}

TEST(Connector_type_name, names_types_zero_to_twenty)
{
	// The position in the table is the type number, so the order matters and the loop bound of 21
	// must follow its length.
	char const *names[] = {"Unknown",   "VGA",  "DVI-I",     "DVI-D",   "DVI-A", "Composite",
	                       "SVIDEO",    "LVDS", "Component", "DIN",     "DP",    "HDMI-A",
	                       "HDMI-B",    "TV",   "eDP",       "Virtual", "DSI",   "DPI",
	                       "Writeback", "SPI",  "USB"};
	for (std::uint32_t t = 0; t < 21; t++)
		EXPECT_STREQ(zilModeGetConnectorTypeName(t), names[t]);
	EXPECT_EQ(zilModeGetConnectorTypeName(21), nullptr);
	// Read as a signed number this would be -1 and slip under an upper bound check.
	EXPECT_EQ(zilModeGetConnectorTypeName(0xFFFFFFFFu), nullptr);
}

} // namespace
