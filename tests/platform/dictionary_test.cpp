/*
 * Exercises a dictionary whose records insert themselves when their element is constructed and
 * leave when it is destroyed. Records take part either by deriving from the element or by holding
 * one as a member. Lookups hand the record to one function or call another when the key is
 * missing. A captured log shows that a duplicate key is reported but still inserted. The
 * dictionary is declared before its records in each test, so it outlives them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orvane/framework/dictionary.h"
#include "host/testing/test_log.h"

namespace
{

// Dict names Record as its element type, and Record in turn derives from Dict::Element, so the
// name must come first.
struct Record;
using Dict = Orvane::Dictionary<Record, unsigned long>;

struct Record : Dict::Element {
	int value;
	Record(Dict &d, unsigned long key, int v) : Dict::Element(d, key), value(v) {}
};

/* a record that holds its element as a member */
struct Member_record;
using Member_dict = Orvane::Dictionary<Member_record, int>;

struct Member_record {
	int value;
	Member_dict::Element elem;
	// Members are initialised in declaration order, so the value is set before the element enters
	// the dictionary.
	Member_record(Member_dict &d, int key, int v) : value(v), elem(*this, d, key) {}
};

int value_of(Dict &d, unsigned long key)
{
	// -1 would remain if neither function ran; -2 means the key was not found.
	int value = -1;
	d.with_element(
	        key, [&](Record &r) { value = r.value; }, [&] { value = -2; });
	return value;
}

} // namespace

TEST(Dictionary, finds_records_by_key)
{
	Dict d;
	Record a(d, 10, 1), b(d, 20, 2), c(d, 5, 3);
	EXPECT_EQ(value_of(d, 10), 1);
	EXPECT_EQ(value_of(d, 20), 2);
	EXPECT_EQ(value_of(d, 5), 3);
	EXPECT_EQ(value_of(d, 7), -2); /* no match calls the other function */
	EXPECT_TRUE(d.exists(20));
	EXPECT_FALSE(d.exists(21));
}

TEST(Dictionary, records_leave_with_their_element)
{
	Dict d;
	{
		Record a(d, 1, 1);
		EXPECT_TRUE(d.exists(1));
	}
	EXPECT_FALSE(d.exists(1));
	EXPECT_FALSE(d.with_any_element([](Record &) {}));
}

TEST(Dictionary, duplicate_key_warns_and_is_inserted_all_the_same)
{
	Orvane::Host::Test_log::Capture capture;
	Dict d;
	Record a(d, 42, 1);
	EXPECT_TRUE(capture.take().empty());
	int seen = 0;
	{
		Record b(d, 42, 2);
		auto lines = capture.take();
		ASSERT_EQ(lines.size(), 1u);
		EXPECT_EQ(lines[0].level, Orvane::Log::Level::WARNING);
		EXPECT_EQ(lines[0].text, "dictionary entry '42' is not unique");
		d.for_each([&](Record &) { seen++; });
		EXPECT_EQ(seen, 2);
		// Either record may answer for a shared key, so both values pass.
		int v = value_of(d, 42);
		EXPECT_TRUE(v == 1 || v == 2);
	}
	EXPECT_EQ(value_of(d, 42), 1); /* the other one stays */
}

TEST(Dictionary, for_each_visits_in_ascending_key_order)
{
	Dict d;
	std::vector<std::unique_ptr<Record>> records;
	for (unsigned long key : {9ul, 2ul, 700ul, 0ul, 31ul})
		records.push_back(std::make_unique<Record>(d, key, int(key)));
	std::vector<unsigned long> keys;
	d.for_each([&](Record &r) { keys.push_back(r.key); });
	EXPECT_EQ(keys, (std::vector<unsigned long>{0, 2, 9, 31, 700}));
}

TEST(Dictionary, member_elements_name_their_record)
{
	Member_dict d;
	Member_record a(d, -3, 30), b(d, 4, 40);
	int value = 0;
	EXPECT_TRUE(d.with_element(
	        -3, [&](Member_record &r) { value = r.value; }, [] {}));
	EXPECT_EQ(value, 30);
	EXPECT_TRUE(d.with_any_element([&](Member_record &r) { value = r.value; }));
	EXPECT_TRUE(value == 30 || value == 40);
}
