/* The getters built on the sizing loop with full re-query: resources, plane
 * resources, planes and object properties. */
#include <gtest/gtest.h>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

/* A display device's resource lists, answered the way the device does. */
struct Resources {
	// The lists have lengths 2, 2, 1 and 3 and ids from separate ranges, so an array or count that
	// ends up in the wrong place is noticed.
	std::vector<std::uint32_t> fbs{41, 42};
	std::vector<std::uint32_t> crtcs{51, 52};
	std::vector<std::uint32_t> connectors{61};
	std::vector<std::uint32_t> encoders{71, 72, 73};

	// Treats each list on its own: the count in the record is the room, and the real size replaces
	// it whether or not the ids fitted. A reply larger than the room therefore means that nothing
	// was written to that array.
	void reply(zil_mode_get_resources &r) const
	{
		r.count_fbs = put(r.fb_id_ptr, r.count_fbs, fbs);
		r.count_crtcs = put(r.crtc_id_ptr, r.count_crtcs, crtcs);
		r.count_connectors = put(r.connector_id_ptr, r.count_connectors, connectors);
		r.count_encoders = put(r.encoder_id_ptr, r.count_encoders, encoders);
		r.min_width = 320;
		r.max_width = 8192;
		r.min_height = 200;
		r.max_height = 4096;
	}
};

class Resources_test : public ::testing::Test
{
protected:
	Fake_device dev;
	Resources res;

	/* Serves the resources; before_reply may change them for the nth request. */
	void serve(std::function<void(std::size_t nth)> before_reply = {})
	{
		// The hook runs before the reply is built, so a change made for request n already shows in
		// reply n. It changes res itself and so lasts for all later requests.
		dev.on(ZIL_IOCTL_MODE_GETRESOURCES, [this, before_reply](Incoming_request &c) {
			if (before_reply)
				before_reply(c.nth);
			res.reply(c.record<zil_mode_get_resources>());
			return 0;
		});
	}
};

TEST_F(Resources_test, count_only_request_then_arrays_of_the_replied_counts)
{
	serve();
	zilModeResources *r = zilModeGetResources(fd);
	ASSERT_NE(r, nullptr);

	auto requests = dev.requests_of(ZIL_IOCTL_MODE_GETRESOURCES);
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].code, 0xC04064A0u);
	EXPECT_EQ(requests[0].fd, fd);
	// Request 0 has neither addresses nor counts, so the device can do nothing but report sizes.
	EXPECT_EQ(requests[0].before, std::vector<std::uint8_t>(64, 0));
	auto second = requests[1].sent<zil_mode_get_resources>();
	EXPECT_NE(second.fb_id_ptr, 0u);
	EXPECT_NE(second.crtc_id_ptr, 0u);
	EXPECT_NE(second.connector_id_ptr, 0u);
	EXPECT_NE(second.encoder_id_ptr, 0u);
	// The room offered is exactly what the first reply counted.
	EXPECT_EQ(second.count_fbs, 2u);
	EXPECT_EQ(second.count_crtcs, 2u);
	EXPECT_EQ(second.count_connectors, 1u);
	EXPECT_EQ(second.count_encoders, 3u);

	EXPECT_EQ(array_of(r->fbs, r->count_fbs), res.fbs);
	EXPECT_EQ(array_of(r->crtcs, r->count_crtcs), res.crtcs);
	EXPECT_EQ(array_of(r->connectors, r->count_connectors), res.connectors);
	EXPECT_EQ(array_of(r->encoders, r->count_encoders), res.encoders);
	EXPECT_EQ(r->min_width, 320u);
	EXPECT_EQ(r->max_width, 8192u);
	EXPECT_EQ(r->min_height, 200u);
	EXPECT_EQ(r->max_height, 4096u);
	zilModeFreeResources(r);
}

TEST_F(Resources_test, a_count_that_grows_restarts_from_a_cleared_record)
{
	/* 2 connectors in the first reply, 3 in the second, then stable. */
	res.connectors = {61, 62};
	serve([this](std::size_t nth) {
		// The third connector appears while the getter offers room for two. As 2 < 3, put writes
		// no ids and replies 3.
		if (nth == 1)
			res.connectors.push_back(63);
	});
	zilModeResources *r = zilModeGetResources(fd);
	ASSERT_NE(r, nullptr);

	auto requests = dev.requests_of(ZIL_IOCTL_MODE_GETRESOURCES);
	// Sizes (2), arrays with room 2 answered by 3, sizes again (3), arrays with room 3 answered by
	// 3. A single larger count is enough to repeat the whole round.
	ASSERT_EQ(requests.size(), 4u);
	EXPECT_EQ(requests[1].sent<zil_mode_get_resources>().count_connectors, 2u);
	// The new round must not carry over addresses or counts of the old one, or the device would
	// write to arrays that no longer belong to this request.
	EXPECT_EQ(requests[2].before, std::vector<std::uint8_t>(64, 0));
	EXPECT_EQ(requests[3].sent<zil_mode_get_resources>().count_connectors, 3u);
	EXPECT_EQ(array_of(r->connectors, r->count_connectors),
	          (std::vector<std::uint32_t>{61, 62, 63}));
	zilModeFreeResources(r);
}

TEST_F(Resources_test, a_smaller_second_reply_is_accepted_with_its_counts)
{
	res.encoders = {71, 72, 73, 74};
	serve([this](std::size_t nth) {
		// The list shrinks to two entries that still fit in the room for four, so the ids are
		// written and no further round is needed.
		if (nth == 1)
			res.encoders = {74, 75};
	});
	zilModeResources *r = zilModeGetResources(fd);
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(dev.count(ZIL_IOCTL_MODE_GETRESOURCES), 2u);
	// The length follows the last reply, not the room: 2 entries, with the unused rest of the
	// array left out.
	EXPECT_EQ(array_of(r->encoders, r->count_encoders), (std::vector<std::uint32_t>{74, 75}));
	zilModeFreeResources(r);
}

TEST_F(Resources_test, no_objects_give_null_arrays_and_zero_counts)
{
	// The empty braces override the default ids of all four lists.
	res = Resources{{}, {}, {}, {}};
	serve();
	zilModeResources *r = zilModeGetResources(fd);
	ASSERT_NE(r, nullptr);
	auto second = dev.last().sent<zil_mode_get_resources>();
	// Combining the addresses with OR gives 0 just when all four are 0, so one check covers them.
	EXPECT_EQ(second.fb_id_ptr | second.crtc_id_ptr | second.connector_id_ptr |
	                  second.encoder_id_ptr,
	          0u);
	EXPECT_EQ(r->count_fbs + r->count_crtcs + r->count_connectors + r->count_encoders, 0);
	EXPECT_EQ(r->fbs, nullptr);
	EXPECT_EQ(r->crtcs, nullptr);
	EXPECT_EQ(r->connectors, nullptr);
	EXPECT_EQ(r->encoders, nullptr);
	// The size limits still come through when there are no ids at all.
	EXPECT_EQ(r->max_width, 8192u);
	zilModeFreeResources(r);
}

TEST(Resources, a_failed_request_gives_null_with_its_errno)
{
	for (std::size_t failing : {0u, 1u}) {
		SCOPED_TRACE(failing);
		// Call numbers start again with a new device, which is why each round makes its own.
		Fake_device dev;
		Resources res;
		dev.on(ZIL_IOCTL_MODE_GETRESOURCES, [&res](Incoming_request &c) {
			res.reply(c.record<zil_mode_get_resources>());
			return 0;
		});
		// Applies to this one call and takes precedence over the handler set above for the same
		// request code.
		dev.on_call(failing, Fake_device::failure(EACCES));
		errno = 0;
		EXPECT_EQ(zilModeGetResources(fd), nullptr);
		EXPECT_EQ(errno, EACCES);
		// The getter gives up at once: no retry and no further request after the failed one.
		EXPECT_EQ(dev.requests().size(), failing + 1);
	}
}

TEST_F(Resources_test, every_failed_allocation_releases_everything)
{
	serve();
	// The getter is run with failing allocations until it succeeds. The function frees what it
	// gets, so whatever remains allocated would be the getter's own.
	unsigned long n = sweep_allocations([] {
		zilModeResources *r = zilModeGetResources(fd);
		zilModeFreeResources(r);
		return r != nullptr;
	});
	EXPECT_EQ(n, 9u); /* four arrays, the record, four copies */
}

TEST(Is_kms, needs_crtcs_connectors_and_encoders)
{
	struct Case {
		std::uint32_t crtcs, connectors, encoders;
		// An errno to fail with, or 0 for a request that succeeds.
		int fails;
		int expected;
	} const cases[] = {
	        {1, 1, 1, 0, 1}, {0, 1, 1, 0, 0}, {1, 0, 1, 0, 0},
	        {1, 1, 0, 0, 0}, {2, 3, 4, 0, 1}, {1, 1, 1, EINVAL, 0},
	};
	for (auto const &c : cases) {
		Fake_device dev;
		dev.on(ZIL_IOCTL_MODE_GETRESOURCES, [&c](Incoming_request &call) {
			auto &r = call.record<zil_mode_get_resources>();
			r.count_crtcs = c.crtcs;
			r.count_connectors = c.connectors;
			r.count_encoders = c.encoders;
			// The counts are filled in even when the request fails. The last case thus has all
			// three above 0 and must still give 0 because of EINVAL.
			return c.fails ? -c.fails : 0;
		});
		EXPECT_EQ(zilIsKMS(fd), c.expected);
		// Counts are all that is needed, so there is no second request with arrays.
		ASSERT_EQ(dev.requests().size(), 1u);
		EXPECT_EQ(dev.last().before, std::vector<std::uint8_t>(64, 0));
	}
}

TEST(Plane_resources, sized_by_the_reply_and_re_queried_when_they_grow)
{
	Fake_device dev;
	std::vector<std::uint32_t> planes{31, 32};
	dev.on(ZIL_IOCTL_MODE_GETPLANERESOURCES, [&](Incoming_request &c) {
		// Growth in the second reply forces another round, as with the resources, but here a
		// single list decides.
		if (c.nth == 1)
			planes.push_back(33);
		auto &r = c.record<zil_mode_get_plane_resources>();
		r.count_planes = put(r.plane_id_ptr, r.count_planes, planes);
		return 0;
	});
	zilModePlaneResources *res = zilModeGetPlaneResources(fd);
	ASSERT_NE(res, nullptr);
	auto requests = dev.requests_of(ZIL_IOCTL_MODE_GETPLANERESOURCES);
	ASSERT_EQ(requests.size(), 4u);
	EXPECT_EQ(requests[0].code, 0xC01064B5u);
	EXPECT_EQ(requests[2].before, std::vector<std::uint8_t>(16, 0));
	// By now planes holds 33 as well, so this also shows that the late id was picked up.
	EXPECT_EQ(array_of(res->planes, res->count_planes), planes);
	zilModeFreePlaneResources(res);
	zilModeFreePlaneResources(nullptr);
}

TEST(Plane, takes_its_fields_from_the_last_reply_and_leaves_positions_zero)
{
	Fake_device dev;
	std::vector<std::uint32_t> formats{0x34325258, 0x34325241};
	dev.on(ZIL_IOCTL_MODE_GETPLANE, [&](Incoming_request &c) {
		auto &r = c.record<zil_mode_get_plane>();
		// A third format turns up in reply 1, which makes the getter start again and send four
		// requests in all.
		if (c.nth == 1)
			formats.push_back(0x3231564e);
		r.count_format_types = put(r.format_type_ptr, r.count_format_types, formats);
		// The value depends on the request number, so the result shows which reply it came from:
		// four requests end with nth 3, giving 53.
		r.crtc_id = 50 + static_cast<std::uint32_t>(c.nth);
		r.fb_id = 60;
		r.possible_crtcs = 0x3;
		r.gamma_size = 256;
		return 0;
	});
	zilModePlane *plane = zilModeGetPlane(fd, 31);
	ASSERT_NE(plane, nullptr);

	auto requests = dev.requests_of(ZIL_IOCTL_MODE_GETPLANE);
	ASSERT_EQ(requests.size(), 4u);
	zil_mode_get_plane first{};
	first.plane_id = 31;
	EXPECT_EQ(requests[0].before, bytes_of(first));
	// Clearing the record for the second round also wipes the id, so it has to be put back before
	// sending.
	EXPECT_EQ(requests[2].before, bytes_of(first));
	EXPECT_EQ(plane->plane_id, 31u);
	EXPECT_EQ(plane->crtc_id, 53u);
	EXPECT_EQ(plane->fb_id, 60u);
	EXPECT_EQ(plane->possible_crtcs, 0x3u);
	EXPECT_EQ(plane->gamma_size, 256u);
	// The handler sets no position, and the four fields have to be zero rather than left unset.
	EXPECT_EQ(plane->crtc_x | plane->crtc_y | plane->x | plane->y, 0u);
	EXPECT_EQ(array_of(plane->formats, plane->count_formats), formats);
	zilModeFreePlane(plane);
	zilModeFreePlane(nullptr);
}

TEST(Plane, a_failed_copy_releases_the_result)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_GETPLANE, [](Incoming_request &c) {
		auto &r = c.record<zil_mode_get_plane>();
		r.count_format_types = put(r.format_type_ptr, r.count_format_types,
		                           std::vector<std::uint32_t>{1, 2, 3});
		return 0;
	});
	zil_alloc_fail_nth(3); /* the array, the record, then the copy */
	errno = 0;
	// The getter treats the formats as required: a failed copy gives null, where the property
	// getter would return a result with a null array.
	EXPECT_EQ(zilModeGetPlane(fd, 1), nullptr);
	EXPECT_EQ(errno, ENOMEM);
	zil_alloc_fail_nth(0);
}

TEST(Object_properties, id_and_type_in_every_first_request_and_both_arrays_copied)
{
	Fake_device dev;
	std::vector<std::uint32_t> props{1, 2};
	std::vector<std::uint64_t> values{100, 200};
	dev.on(ZIL_IOCTL_MODE_OBJ_GETPROPERTIES, [&](Incoming_request &c) {
		auto &r = c.record<zil_mode_obj_get_properties>();
		// Both lists grow together, because one count describes them both.
		if (c.nth == 1) {
			props.push_back(3);
			values.push_back(300);
		}
		// Kept in a variable because the one count is the room for two arrays, and the reply to
		// the second overwrites it.
		std::uint32_t room = r.count_props;
		put(r.prop_values_ptr, room, values);
		r.count_props = put(r.props_ptr, room, props);
		return 0;
	});
	zilModeObjectProperties *p = zilModeObjectGetProperties(fd, 77, 0xcccccccc);
	ASSERT_NE(p, nullptr);

	auto requests = dev.requests_of(ZIL_IOCTL_MODE_OBJ_GETPROPERTIES);
	ASSERT_EQ(requests.size(), 4u);
	EXPECT_EQ(requests[0].code, 0xC02064B9u);
	// Two addresses, the count, the object id, the type and four bytes of padding: 8 + 8 + 4 + 4 +
	// 4 + 4 = 32 bytes.
	auto first = Record_bytes().u64(0).u64(0).u32(0).u32(77).u32(0xcccccccc).u32(0).bytes();
	EXPECT_EQ(requests[0].before, first);
	// The id and the type survive the restart while the addresses and the count are back to 0.
	EXPECT_EQ(requests[2].before, first);
	EXPECT_EQ(p->count_props, 3u);
	EXPECT_EQ(array_of(p->props, p->count_props), props);
	EXPECT_EQ(array_of(p->prop_values, p->count_props), values);
	zilModeFreeObjectProperties(p);
	zilModeFreeObjectProperties(nullptr);
}

TEST(Object_properties, every_failed_allocation_releases_everything)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_OBJ_GETPROPERTIES, [](Incoming_request &c) {
		auto &r = c.record<zil_mode_obj_get_properties>();
		std::uint32_t room = r.count_props;
		put(r.prop_values_ptr, room, std::vector<std::uint64_t>{5, 6});
		r.count_props = put(r.props_ptr, room, std::vector<std::uint32_t>{1, 2});
		return 0;
	});
	unsigned long n = sweep_allocations([] {
		zilModeObjectProperties *p = zilModeObjectGetProperties(fd, 1, 2);
		zilModeFreeObjectProperties(p);
		return p != nullptr;
	});
	// Two arrays, the record and two copies. Null is expected for each of them, so the sweep needs
	// no limit here, unlike the one for properties.
	EXPECT_EQ(n, 5u);
}

} // namespace

namespace
{

/* Ids of a device whose list grows from 2 to 3 after the first reply. */
std::vector<std::uint32_t> growing_ids(std::size_t nth)
{
	// Request 1 offers room for 2 and is answered with 3, so a getter restarts once. Requests 2
	// and 3 both see 3, and the loop ends there.
	return nth == 0 ? std::vector<std::uint32_t>{1, 2} : std::vector<std::uint32_t>{1, 2, 3};
}

// Describes one getter so that a single test can drive them all: the request code to script, the
// device's answer, and a call that hides the result type.
struct Sizing_getter {
	char const *name;
	unsigned long code;
	Zil::Test::Handler reply;
	std::function<bool()> get; /* true: a result came back (released) */
};

// A getter that uses the sizing loop joins the failure test through an entry here. Its reply must
// take the sizes from growing_ids, since the test counts on four requests.
std::vector<Sizing_getter> sizing_getters()
{
	return {
	        {"resources", ZIL_IOCTL_MODE_GETRESOURCES,
	         [](Incoming_request &c) {
		         auto &r = c.record<zil_mode_get_resources>();
		         // One growing list is enough to restart the loop; the other three counts stay 0
		         // and get no arrays.
		         r.count_crtcs = put(r.crtc_id_ptr, r.count_crtcs, growing_ids(c.nth));
		         return 0;
	         },
	         [] {
		         zilModeResources *r = zilModeGetResources(fd);
		         zilModeFreeResources(r);
		         return r != nullptr;
	         }},
	        {"plane resources", ZIL_IOCTL_MODE_GETPLANERESOURCES,
	         [](Incoming_request &c) {
		         auto &r = c.record<zil_mode_get_plane_resources>();
		         r.count_planes = put(r.plane_id_ptr, r.count_planes, growing_ids(c.nth));
		         return 0;
	         },
	         [] {
		         zilModePlaneResources *r = zilModeGetPlaneResources(fd);
		         zilModeFreePlaneResources(r);
		         return r != nullptr;
	         }},
	        {"plane", ZIL_IOCTL_MODE_GETPLANE,
	         [](Incoming_request &c) {
		         auto &r = c.record<zil_mode_get_plane>();
		         r.count_format_types =
		                 put(r.format_type_ptr, r.count_format_types, growing_ids(c.nth));
		         return 0;
	         },
	         [] {
		         zilModePlane *p = zilModeGetPlane(fd, 31);
		         zilModeFreePlane(p);
		         return p != nullptr;
	         }},
	        {"object properties", ZIL_IOCTL_MODE_OBJ_GETPROPERTIES,
	         [](Incoming_request &c) {
		         auto &r = c.record<zil_mode_obj_get_properties>();
		         auto ids = growing_ids(c.nth);
		         // The values go first, because the line after replaces count_props, which is the
		         // room for both arrays.
		         put(r.prop_values_ptr, r.count_props,
		             std::vector<std::uint64_t>(ids.begin(), ids.end()));
		         r.count_props = put(r.props_ptr, r.count_props, ids);
		         return 0;
	         },
	         [] {
		         zilModeObjectProperties *p =
		                 zilModeObjectGetProperties(fd, 51, 0xcccccccc);
		         zilModeFreeObjectProperties(p);
		         return p != nullptr;
	         }},
	};
}

/* Requests: count-only, with arrays (grown), count-only again, with arrays.
 * A failure of any of them ends the getter with null and its errno. */
TEST(Sizing_loop, a_failure_of_any_request_gives_null_with_its_errno)
{
	for (auto const &g : sizing_getters()) {
		SCOPED_TRACE(g.name);
		{
			// The run without failures confirms the four requests that the loop below relies on.
			// Its block ends this device before the next one is made.
			Fake_device dev;
			dev.on(g.code, g.reply);
			EXPECT_TRUE(g.get());
			EXPECT_EQ(dev.count(g.code), 4u);
		}
		// Covers a failure in the first round and also in the repeated one, where the getter has
		// already dropped one set of arrays.
		for (std::size_t failing = 0; failing < 4; failing++) {
			SCOPED_TRACE(failing);
			Fake_device dev;
			dev.on(g.code, g.reply);
			dev.on_call(failing, Fake_device::failure(EBUSY));
			errno = 0;
			EXPECT_FALSE(g.get());
			EXPECT_EQ(errno, EBUSY);
			// Nothing is sent after the failure: if request 2 fails, for example, the count is 3.
			EXPECT_EQ(dev.count(g.code), failing + 1);
		}
	}
}

} // namespace
