/* Property descriptions and property blobs. */
#include <gtest/gtest.h>

#include <string>

#include "mode_device.h"

using namespace Mode_test;

namespace
{

// Tests how property descriptions and blobs are read in two requests, sizes first and contents
// second, and how a blob is created. Property plays the device side: it fills the arrays that a
// request offers and replies its own counts, while the fixtures install it on the fake device. The
// tests then check the result for plain replies, for replies that change between the two requests,
// and for failing allocations. A property may come back with a null array, so counts and pointers
// are checked together.
zilModePropertyEnum named(std::uint64_t value, char const *name)
{
	zilModePropertyEnum e{};
	e.value = value;
	// The entry starts zeroed and one byte is held back, so even a name that is too long ends in a
	// zero byte.
	std::strncpy(e.name, name, sizeof e.name - 1);
	return e;
}

/* A property as the device describes it. */
struct Property {
	std::uint32_t flags = ZIL_MODE_PROP_ENUM;
	std::string name = "DPMS";
	std::vector<std::uint64_t> values{0, 1, 2, 3};
	std::vector<zilModePropertyEnum> enums{named(0, "On"), named(1, "Standby"),
	                                       named(2, "Suspend"), named(3, "Off")};
	// Filled for blob properties; reply sends either blobs or enums, depending on flags.
	std::vector<std::uint32_t> blobs;

	// Answers one request in place. The counts in the record are the room offered on entry and the
	// real sizes on return. In a first request the addresses are 0, so just the sizes are set.
	void reply(zil_mode_get_property &r) const
	{
		r.flags = flags;
		std::memset(r.name, 0, sizeof r.name);
		// A name as long as the field or longer fills it without a terminating zero, so the getter
		// has to end the string itself.
		std::memcpy(r.name, name.data(), std::min(name.size(), sizeof r.name));
		r.count_values = put(r.values_ptr, r.count_values, values);
		if (flags & ZIL_MODE_PROP_BLOB) {
			// A blob property also gets its u32 ids in the values array, with count_enum_blobs as
			// the room. This has to come before the next line, which overwrites that count with
			// the reply.
			put(r.values_ptr, r.count_enum_blobs, blobs);
			r.count_enum_blobs = put(r.enum_blob_ptr, r.count_enum_blobs, blobs);
		} else {
			r.count_enum_blobs = put(r.enum_blob_ptr, r.count_enum_blobs, enums);
		}
	}
};

class Property_test : public ::testing::Test
{
protected:
	Fake_device dev;
	Property prop;

	// The handler reads prop when a request arrives, so a test may change prop before or after
	// calling this. The after function sees the finished reply and can falsify its counts without
	// touching what was written into the arrays.
	void serve(std::function<void(std::size_t, zil_mode_get_property &)> after = {})
	{
		dev.on(ZIL_IOCTL_MODE_GETPROPERTY, [this, after](Incoming_request &c) {
			auto &r = c.record<zil_mode_get_property>();
			prop.reply(r);
			if (after)
				after(c.nth, r);
			return 0;
		});
	}
};

TEST_F(Property_test, enum_property_gives_values_and_named_values)
{
	serve();
	zilModeProperty *p = zilModeGetProperty(fd, 7);
	ASSERT_NE(p, nullptr);

	auto requests = dev.requests_of(ZIL_IOCTL_MODE_GETPROPERTY);
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].code, 0xC04064AAu);
	zil_mode_get_property first{};
	first.prop_id = 7;
	// The sizing request carries the id and nothing else; a leftover count or address would make
	// the device write.
	EXPECT_EQ(requests[0].before, bytes_of(first));
	auto second = requests[1].sent<zil_mode_get_property>();
	EXPECT_NE(second.values_ptr, 0u);
	EXPECT_NE(second.enum_blob_ptr, 0u);
	// The counts of the first reply come back as the room offered in the second request.
	EXPECT_EQ(second.count_values, 4u);
	EXPECT_EQ(second.count_enum_blobs, 4u);

	EXPECT_EQ(p->prop_id, 7u);
	EXPECT_EQ(p->flags, ZIL_MODE_PROP_ENUM);
	EXPECT_STREQ(p->name, "DPMS");
	EXPECT_EQ(array_of(p->values, p->count_values), prop.values);
	ASSERT_EQ(p->count_enums, 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(p->enums[i].value, prop.enums[i].value);
		EXPECT_STREQ(p->enums[i].name, prop.enums[i].name);
	}
	EXPECT_EQ(p->count_blobs, 0);
	// The blob side stays empty for an enum property, so a reader can rely on one kind being
	// filled at a time.
	EXPECT_EQ(p->blob_ids, nullptr);
	zilModeFreeProperty(p);
	zilModeFreeProperty(nullptr);
}

TEST_F(Property_test, bitmask_property_is_read_like_an_enum)
{
	prop.flags = ZIL_MODE_PROP_BITMASK;
	serve();
	zilModeProperty *p = zilModeGetProperty(fd, 7);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->count_enums, 4);
	ASSERT_NE(p->enums, nullptr);
	EXPECT_STREQ(p->enums[3].name, "Off");
	zilModeFreeProperty(p);
}

TEST_F(Property_test, blob_property_gives_blob_ids_and_their_values)
{
	prop.flags = ZIL_MODE_PROP_BLOB;
	prop.name = "EDID";
	prop.values.clear();
	prop.blobs = {91, 92, 93};
	serve();
	zilModeProperty *p = zilModeGetProperty(fd, 8);
	ASSERT_NE(p, nullptr);

	auto second = dev.last().sent<zil_mode_get_property>();
	// The first reply counted no values, yet a values array is offered, because the device also
	// puts the blob ids there.
	EXPECT_NE(second.values_ptr, 0u);
	EXPECT_NE(second.enum_blob_ptr, 0u);
	EXPECT_EQ(second.count_enum_blobs, 3u);
	EXPECT_EQ(p->count_blobs, 3);
	EXPECT_EQ(array_of(p->blob_ids, p->count_blobs), prop.blobs);
	ASSERT_NE(p->values, nullptr);
	// The ids lie packed as u32 in an array typed as u64: three ids take 12 bytes, so they are
	// copied out as bytes instead of being read by element.
	std::uint32_t ids[3];
	std::memcpy(ids, p->values, sizeof ids);
	EXPECT_EQ(std::vector<std::uint32_t>(ids, ids + 3), prop.blobs);
	// The count stays 0 although values is not null; for blobs the length is in count_blobs.
	EXPECT_EQ(p->count_values, 0);
	EXPECT_EQ(p->count_enums, 0);
	EXPECT_EQ(p->enums, nullptr);
	zilModeFreeProperty(p);
}

TEST_F(Property_test, range_property_gives_its_values_only)
{
	prop.flags = 0x02;
	prop.values = {0, 255};
	prop.enums.clear();
	serve();
	zilModeProperty *p = zilModeGetProperty(fd, 9);
	ASSERT_NE(p, nullptr);
	// The first reply gave an enum count of 0, so no second array is offered.
	EXPECT_EQ(dev.last().sent<zil_mode_get_property>().enum_blob_ptr, 0u);
	EXPECT_EQ(array_of(p->values, p->count_values), prop.values);
	EXPECT_EQ(p->count_enums + p->count_blobs, 0);
	EXPECT_EQ(p->enums, nullptr);
	EXPECT_EQ(p->blob_ids, nullptr);
	zilModeFreeProperty(p);
}

TEST_F(Property_test, name_keeps_its_first31_characters)
{
	prop.name = std::string(40, 'n');
	serve();
	zilModeProperty *p = zilModeGetProperty(fd, 7);
	ASSERT_NE(p, nullptr);
	// Of the 40 characters sent, 31 remain and the last byte of the field holds the terminator.
	EXPECT_EQ(std::string(p->name), std::string(31, 'n'));
	zilModeFreeProperty(p);
}

TEST_F(Property_test, counts_that_grow_in_the_second_reply_are_cut_to_the_prepared_arrays)
{
	/* The second reply claims more than the first; the device wrote only
	 * what fitted. */
	serve([](std::size_t nth, zil_mode_get_property &r) {
		// Request 1 is the one with arrays. Four entries of each kind have been written by then,
		// but the reply claims nine.
		if (nth == 1) {
			r.count_values = 9;
			r.count_enum_blobs = 9;
		}
	});
	zilModeProperty *p = zilModeGetProperty(fd, 7);
	ASSERT_NE(p, nullptr);
	// Unlike the sizing loop of the resource getters, this getter does not ask again. It keeps the
	// smaller of room and reply, here 4 out of 4 and 9.
	EXPECT_EQ(dev.count(ZIL_IOCTL_MODE_GETPROPERTY), 2u);
	EXPECT_EQ(array_of(p->values, p->count_values), prop.values);
	ASSERT_EQ(p->count_enums, 4);
	EXPECT_STREQ(p->enums[3].name, "Off");
	zilModeFreeProperty(p);
}

TEST_F(Property_test, blob_values_hold_the_declared_value_count_too)
{
	/* A blob property that also reports two values: the values array must
	 * take count_values u64 entries although it holds u32 blob ids. */
	prop.flags = ZIL_MODE_PROP_BLOB;
	prop.values = {0x1111111111111111ull, 0x2222222222222222ull};
	prop.blobs = {91};
	// Property::reply would put blob ids into the values array, so this handler writes the two u64
	// values itself.
	dev.on(ZIL_IOCTL_MODE_GETPROPERTY, [this](Incoming_request &c) {
		auto &r = c.record<zil_mode_get_property>();
		r.flags = prop.flags;
		// The copy ignores the offered room, so the getter must have made the array at least 16
		// bytes long from the count of 2 in the first reply.
		if (r.values_ptr)
			std::memcpy(reinterpret_cast<void *>(r.values_ptr), prop.values.data(),
			            16); /* what the device writes for two values */
		r.count_values = 2;
		r.count_enum_blobs = put(r.enum_blob_ptr, r.count_enum_blobs, prop.blobs);
		return 0;
	});
	zilModeProperty *p = zilModeGetProperty(fd, 8);
	ASSERT_NE(p, nullptr);
	// One blob id needs 4 bytes but two values need 16. The copy has to be sized for the larger,
	// or reading values[1] would run past its end.
	EXPECT_EQ(p->count_values, 2);
	ASSERT_NE(p->values, nullptr);
	EXPECT_EQ(p->values[1], 0u); /* only the u32 entries of the blobs are copied */
	EXPECT_EQ(array_of(p->blob_ids, p->count_blobs), prop.blobs);
	zilModeFreeProperty(p);
}

TEST_F(Property_test, a_failed_request_or_preparation_gives_null)
{
	serve();
	dev.on_call(0, Fake_device::failure(ENOENT));
	// Call numbers run on across getters: the first getter ends at call 0, the second makes calls
	// 1 and 2, so this hits its request with arrays.
	dev.on_call(2, Fake_device::failure(EINVAL));
	errno = 0;
	EXPECT_EQ(zilModeGetProperty(fd, 7), nullptr);
	EXPECT_EQ(errno, ENOENT);
	EXPECT_EQ(zilModeGetProperty(fd, 7), nullptr);
	EXPECT_EQ(errno, EINVAL);
	/* the two arrays, the record; then the two copies */
	unsigned long n = sweep_allocations(
	        [] {
		        zilModeProperty *p = zilModeGetProperty(fd, 7);
		        zilModeFreeProperty(p);
		        return p != nullptr;
	        },
	        {.failing = 3});
	// Five allocations take part, but just the first three give null when they fail. A failed copy
	// still returns a property, which is why the sweep is told 3.
	EXPECT_EQ(n, 5u);
}

TEST_F(Property_test, a_failed_copy_leaves_its_pointer_null_in_the_result)
{
	serve();
	zil_alloc_fail_nth(5); /* arrays (2), record, values copy, enums copy */
	zilModeProperty *p = zilModeGetProperty(fd, 7);
	ASSERT_NE(p, nullptr);
	EXPECT_NE(p->values, nullptr);
	// The count keeps its 4 although the array is missing, so a caller must test enums itself
	// before reading it.
	EXPECT_EQ(p->count_enums, 4);
	EXPECT_EQ(p->enums, nullptr);
	zilModeFreeProperty(p);
	zil_alloc_fail_nth(0);
}

/* Blob properties whose reply reports values but no blob ids: the values
 * that the device wrote are kept, and values is never null with a
 * count_values above 0. */
struct Blob_values_case {
	char const *name;
	std::uint32_t first_flags; /* flags of the first reply; the second says blob */
};

class Blob_values_test : public Property_test,
                         public ::testing::WithParamInterface<Blob_values_case>
{
protected:
	std::vector<std::uint64_t> values{0x1111111111111111ull, 0x2222222222222222ull};

	// Replies two values and no blob ids. The flags of the first reply vary by case, so the getter
	// cannot decide from them alone whether the values array holds ids or values.
	void serve_blob_values()
	{
		dev.on(ZIL_IOCTL_MODE_GETPROPERTY, [this](Incoming_request &c) {
			auto &r = c.record<zil_mode_get_property>();
			// Later requests all say blob, so the kind changes just in the cases that start with
			// other flags.
			r.flags = c.nth == 0 ? GetParam().first_flags : ZIL_MODE_PROP_BLOB;
			r.count_values = put(r.values_ptr, r.count_values, values);
			r.count_enum_blobs = 0;
			return 0;
		});
	}
};

TEST_P(Blob_values_test, keeps_the_values_the_device_wrote)
{
	serve_blob_values();
	zilModeProperty *p = zilModeGetProperty(fd, 8);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->flags, ZIL_MODE_PROP_BLOB);
	ASSERT_EQ(p->count_values, 2);
	ASSERT_NE(p->values, nullptr);
	// With no blob ids to take their place, the u64 values have to be copied as they are, even
	// though the flags say blob.
	EXPECT_EQ(array_of(p->values, p->count_values), values);
	EXPECT_EQ(p->count_blobs, 0);
	EXPECT_EQ(p->blob_ids, nullptr);
	zilModeFreeProperty(p);
}

TEST_P(Blob_values_test, never_reports_values_it_has_not_got)
{
	serve_blob_values();
	unsigned without_values = 0;
	unsigned long n = sweep_allocations([&without_values] {
		zilModeProperty *p = zilModeGetProperty(fd, 8);
		// A property without values does not count as whole, so the sweep treats it as a failed
		// run even though the getter returned something.
		bool whole = p && p->values;
		if (p && !p->values) {
			without_values++;
			// The reply said 2, so the getter has to put the count back to 0 when the copy fails;
			// otherwise a caller would read through null.
			EXPECT_EQ(p->count_values, 0);
		}
		zilModeFreeProperty(p);
		return whole;
	});
	EXPECT_GE(n, 3u); /* the values array, the record, the values copy */
	/* the failed copy of the values, once and from then on */
	EXPECT_EQ(without_values, 2u);
}

INSTANTIATE_TEST_SUITE_P(Replies, Blob_values_test,
                         ::testing::Values(Blob_values_case{"blob_in_both_replies",
                                                            ZIL_MODE_PROP_BLOB},
                                           Blob_values_case{"enum_then_blob", ZIL_MODE_PROP_ENUM},
                                           Blob_values_case{"range_then_blob", 0x02}),
                         [](auto const &info) { return std::string(info.param.name); });

/* Properties that report another kind in the second reply than in the
 * first: the device writes as many entries of the kind it reports as the
 * request offers, and the result follows that kind. */
Property enum_property()
{
	Property p;
	// One value beside four enum entries keeps the two counts apart, so mixing them up is noticed.
	p.values = {7};
	return p;
}

// Four blob ids beside two values. The ids take 16 bytes in the values array, as much as the two
// u64 values, so only the array contents tell which of them was kept.
Property blob_property()
{
	Property p;
	p.flags = ZIL_MODE_PROP_BLOB;
	p.name = "EDID";
	p.values = {0x1111111111111111ull, 0x2222222222222222ull};
	p.enums.clear();
	p.blobs = {91, 92, 93, 94};
	return p;
}

struct Kind_change_case {
	char const *name;
	// Builds what the device reports in the first request; second does the same for later ones.
	Property (*first)();
	Property (*second)();
};

class Kind_change_test : public Property_test,
                         public ::testing::WithParamInterface<Kind_change_case>
{
protected:
	// Each test gets its own copies. GetParam can be used here because GoogleTest sets the
	// parameter before it constructs the fixture.
	Property first = GetParam().first();
	Property second = GetParam().second();

	void serve_changing_kind()
	{
		dev.on(ZIL_IOCTL_MODE_GETPROPERTY, [this](Incoming_request &c) {
			(c.nth == 0 ? first : second).reply(c.record<zil_mode_get_property>());
			return 0;
		});
	}
};

TEST_P(Kind_change_test, gives_the_kind_of_the_second_reply)
{
	serve_changing_kind();
	zilModeProperty *p = zilModeGetProperty(fd, 8);
	ASSERT_NE(p, nullptr);

	auto sent = dev.last().sent<zil_mode_get_property>();
	// The request was sized by the first reply, before the getter could know that the kind would
	// change.
	EXPECT_EQ(sent.count_values, first.values.size());
	// One of the two lists is empty in either kind, so the sum is simply the count replied: 4 + 0
	// for enum, 0 + 4 for blob.
	EXPECT_EQ(sent.count_enum_blobs, first.enums.size() + first.blobs.size());
	EXPECT_EQ(p->flags, second.flags);
	EXPECT_STREQ(p->name, second.name.c_str());
	if (second.flags & ZIL_MODE_PROP_BLOB) {
		EXPECT_EQ(array_of(p->blob_ids, p->count_blobs), second.blobs);
		ASSERT_NE(p->values, nullptr);
		// The ids are taken out as bytes, since values is typed as u64 but holds packed u32
		// entries.
		std::vector<std::uint32_t> ids(second.blobs.size());
		std::memcpy(ids.data(), p->values, ids.size() * sizeof ids[0]);
		EXPECT_EQ(ids, second.blobs);
		EXPECT_EQ(p->count_enums, 0);
		EXPECT_EQ(p->enums, nullptr);
	} else {
		// After the change from blob to enum there was room for two values, but one came back, and
		// the result must report that one.
		EXPECT_EQ(array_of(p->values, p->count_values), second.values);
		ASSERT_EQ(p->count_enums, static_cast<int>(second.enums.size()));
		for (std::size_t i = 0; i < second.enums.size(); i++) {
			EXPECT_EQ(p->enums[i].value, second.enums[i].value);
			EXPECT_STREQ(p->enums[i].name, second.enums[i].name);
		}
		EXPECT_EQ(p->count_blobs, 0);
		EXPECT_EQ(p->blob_ids, nullptr);
	}
	zilModeFreeProperty(p);
}

TEST_P(Kind_change_test, a_failed_allocation_leaves_a_sound_result_or_none)
{
	serve_changing_kind();
	// The counter is not reset between tests, so the number for one getter is the difference
	// around a run without failures.
	unsigned long const before = zil_alloc_count();
	zilModeFreeProperty(zilModeGetProperty(fd, 8));
	unsigned long const n = zil_alloc_count() - before;
	ASSERT_EQ(n, 5u); /* two arrays, the record, two copies */
	for (unsigned long k = 1; k <= n; k++) {
		SCOPED_TRACE(k);
		zil_alloc_fail_nth(k);
		zilModeProperty *p = zilModeGetProperty(fd, 8);
		// Switched off right after the call, so that the failure can hit nothing but the getter.
		zil_alloc_fail_nth(0);
		// With k from 1 to 3 there is nothing to return. With 4 or 5 a copy failed, and the
		// property exists with one pointer missing.
		if (!p) {
			EXPECT_LE(k, 3u); /* the arrays of the second request, the record */
			continue;
		}
		if (!p->values) {
			EXPECT_EQ(p->count_values, 0);
		}
		if (p->blob_ids) {
			EXPECT_EQ(array_of(p->blob_ids, p->count_blobs), second.blobs);
		}
		if (p->enums) {
			EXPECT_EQ(p->count_enums, static_cast<int>(second.enums.size()));
			// EXPECT_EQ does not stop the test, so this guards the index below against a wrong
			// count.
			if (p->count_enums == static_cast<int>(second.enums.size())) {
				// The last entry is the one that a copy made too short would lose.
				EXPECT_STREQ(p->enums[p->count_enums - 1].name,
				             second.enums.back().name);
			}
		}
		zilModeFreeProperty(p);
	}
}

// Each direction strains another array. From enum to blob, four ids (16 bytes) land in a values
// array announced as one u64 (8 bytes). From blob to enum, four whole zilModePropertyEnum entries
// land in an array announced as four u32 ids. Both arrays must therefore be sized for either kind.
INSTANTIATE_TEST_SUITE_P(
        Replies, Kind_change_test,
        ::testing::Values(Kind_change_case{"enum_then_blob", enum_property, blob_property},
                          Kind_change_case{"blob_then_enum", blob_property, enum_property}),
        [](auto const &info) { return std::string(info.param.name); });

class Property_blob_test : public ::testing::Test
{
protected:
	Fake_device dev;
	std::vector<std::uint8_t> data{1, 2, 3, 4, 5};

	// Works like the property version: data is read at request time, and after may change the
	// finished reply.
	void serve(std::function<void(std::size_t, zil_mode_get_blob &)> after = {})
	{
		dev.on(ZIL_IOCTL_MODE_GETPROPBLOB, [this, after](Incoming_request &c) {
			auto &r = c.record<zil_mode_get_blob>();
			// Entries are single bytes, so the length serves directly as room on entry and as size
			// on return.
			r.length = put(r.data, r.length, data);
			if (after)
				after(c.nth, r);
			return 0;
		});
	}
};

TEST_F(Property_blob_test, reads_the_length_then_the_bytes)
{
	serve();
	zilModePropertyBlob *blob = zilModeGetPropertyBlob(fd, 91);
	ASSERT_NE(blob, nullptr);
	auto requests = dev.requests_of(ZIL_IOCTL_MODE_GETPROPBLOB);
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].code, 0xC01064ACu);
	EXPECT_EQ(requests[0].before, Record_bytes().u32(91).u32(0).u64(0).bytes());
	auto second = requests[1].sent<zil_mode_get_blob>();
	EXPECT_EQ(second.length, 5u);
	EXPECT_NE(second.data, 0u);
	EXPECT_EQ(blob->id, 91u);
	EXPECT_EQ(blob->length, 5u);
	EXPECT_EQ(array_of(static_cast<std::uint8_t *>(blob->data), blob->length), data);
	zilModeFreePropertyBlob(blob);
	zilModeFreePropertyBlob(nullptr);
}

TEST_F(Property_blob_test, an_empty_blob_has_no_data)
{
	data.clear();
	serve();
	zilModePropertyBlob *blob = zilModeGetPropertyBlob(fd, 91);
	ASSERT_NE(blob, nullptr);
	// A length of 0 means there is nothing to offer, so no address is sent.
	EXPECT_EQ(dev.last().sent<zil_mode_get_blob>().data, 0u);
	EXPECT_EQ(blob->length, 0u);
	EXPECT_EQ(blob->data, nullptr);
	zilModeFreePropertyBlob(blob);
}

TEST_F(Property_blob_test, a_length_that_grows_is_cut_to_the_prepared_buffer)
{
	serve([](std::size_t nth, zil_mode_get_blob &r) {
		// Five bytes were written, yet the reply claims 4096. Trusting it would read far beyond
		// the buffer, so the smaller number counts.
		if (nth == 1)
			r.length = 4096;
	});
	zilModePropertyBlob *blob = zilModeGetPropertyBlob(fd, 91);
	ASSERT_NE(blob, nullptr);
	EXPECT_EQ(blob->length, 5u);
	EXPECT_EQ(array_of(static_cast<std::uint8_t *>(blob->data), blob->length), data);
	zilModeFreePropertyBlob(blob);
}

TEST_F(Property_blob_test, failures_give_null_except_for_the_data_copy)
{
	serve();
	// Call 0 asks for the length, call 1 for the bytes; this fails the second.
	dev.on_call(1, Fake_device::failure(EINVAL));
	EXPECT_EQ(zilModeGetPropertyBlob(fd, 91), nullptr);
	EXPECT_EQ(errno, EINVAL);
	/* the buffer, the record; then the copy */
	unsigned long n = sweep_allocations(
	        [] {
		        zilModePropertyBlob *blob = zilModeGetPropertyBlob(fd, 91);
		        zilModeFreePropertyBlob(blob);
		        return blob != nullptr;
	        },
	        {.failing = 2});
	// Three allocations, of which the first two give null on failure. The third is the data copy,
	// looked at on its own below.
	EXPECT_EQ(n, 3u);
	zil_alloc_fail_nth(3);
	zilModePropertyBlob *blob = zilModeGetPropertyBlob(fd, 91);
	ASSERT_NE(blob, nullptr);
	// The length still says 5 while data is null, so callers need to check the pointer and not
	// just the length.
	EXPECT_EQ(blob->length, 5u);
	EXPECT_EQ(blob->data, nullptr);
	zilModeFreePropertyBlob(blob);
	zil_alloc_fail_nth(0);
}

TEST(Create_property_blob, sends_the_bytes_and_reports_the_new_id)
{
	Fake_device dev;
	dev.on(ZIL_IOCTL_MODE_CREATEPROPBLOB,
	       Fake_device::reply<zil_mode_create_blob>(
	               [](zil_mode_create_blob &r) { r.blob_id = 95; }));
	std::uint8_t bytes[3] = {7, 8, 9};
	// Starts at a value that is neither the new id nor 0, so that a write to it can be seen.
	std::uint32_t id = 1;
	EXPECT_EQ(zilModeCreatePropertyBlob(fd, bytes, sizeof bytes, &id), 0);
	EXPECT_EQ(id, 95u);
	EXPECT_EQ(dev.last().code, 0xC01064BDu);
	EXPECT_EQ(dev.last().before, Record_bytes().ptr(bytes).u32(3).u32(0).bytes());

	dev.fail(ZIL_IOCTL_MODE_CREATEPROPBLOB, ENOSPC);
	id = 1;
	EXPECT_EQ(zilModeCreatePropertyBlob(fd, bytes, sizeof bytes, &id), -ENOSPC);
	// A refusal by the device sets the id to 0, unlike the range check in the next test, which
	// leaves it alone.
	EXPECT_EQ(id, 0u);
}

TEST(Create_property_blob, lengths_above0x_FFFFFFFE_are_out_of_range)
{
	Fake_device dev;
	std::uint8_t byte = 0;
	std::uint32_t id = 1;
	EXPECT_EQ(zilModeCreatePropertyBlob(fd, &byte, 0xFFFFFFFFu, &id), -ERANGE);
	// The low 32 bits of this length are 0, so the check must look at the full size before it is
	// narrowed to the u32 field.
	EXPECT_EQ(zilModeCreatePropertyBlob(fd, &byte, std::size_t{1} << 40, &id), -ERANGE);
	EXPECT_EQ(id, 1u);
	// The range is checked before anything is sent.
	EXPECT_EQ(dev.requests().size(), 0u);

	// The largest length let through. There is just one byte behind the pointer, but no handler is
	// set here to read it.
	EXPECT_EQ(zilModeCreatePropertyBlob(fd, &byte, 0xFFFFFFFEu, &id), 0);
	ASSERT_EQ(dev.requests().size(), 1u);
	EXPECT_EQ(dev.last().sent<zil_mode_create_blob>().length, 0xFFFFFFFEu);
}

} // namespace
