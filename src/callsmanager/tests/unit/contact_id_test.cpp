#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "callsmanager/contact_id.h"
#include "link/logged_users.h"

namespace {

using OvTypes::ContactId;
using testing::ElementsAre;
using testing::ElementsAreArray;

struct ParseCase {
    std::string text;
    std::int64_t id;
};

class ContactIdParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ContactIdParseTest, ReadsTheLeadingDecimalIdOrZero)
{
    EXPECT_EQ(ContactId::fromString(GetParam().text).value(), GetParam().id) << GetParam().text;
    EXPECT_EQ(Calls::Native::toUserId(GetParam().text).value(), GetParam().id) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, ContactIdParseTest,
                         testing::Values(ParseCase{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                                         ParseCase{"9223372036854775808", 0},
                                         ParseCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                                         ParseCase{"-9223372036854775809", 0}, ParseCase{"007", 7}, ParseCase{"-0", 0},
                                         ParseCase{"12x", 12}, ParseCase{"12,34", 12}, ParseCase{"-", 0}, ParseCase{"+1", 0},
                                         ParseCase{" 1", 0}, ParseCase{"", 0}, ParseCase{"12345678901234567890", 0},
                                         ParseCase{"-42", -42}));

TEST(ContactIdTest, TextRoundTripsEveryIdIncludingTheExtremes)
{
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{-42}, std::int64_t{42}, std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(ContactId::fromString(ContactId(id).toString()).value(), id);
    }
    EXPECT_EQ(ContactId(-42).toString(), "-42");
    EXPECT_EQ(ContactId(std::numeric_limits<std::int64_t>::min()).toString(), "-9223372036854775808");
    EXPECT_EQ(Calls::Native::toSdkUserId(ContactId(7)), "7");
}

struct ExtractCase {
    std::string text;
    std::string separators;
    std::vector<std::int64_t> ids;
};

class ExtractIdsTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractIdsTest, CutsAtEverySeparatorCharacter)
{
    std::vector<std::int64_t> ids;
    for (const auto id : OvTypes::extractIdsFromString(GetParam().text, GetParam().separators)) {
        ids.push_back(id.value());
    }
    EXPECT_THAT(ids, ElementsAreArray(GetParam().ids)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Lists, ExtractIdsTest,
                         testing::Values(ExtractCase{"1,2,3", ",", {1, 2, 3}}, ExtractCase{"1234,5,6", ",", {1234, 5, 6}},
                                         ExtractCase{"1, 2", ", ", {1, 0, 2}}, ExtractCase{"5;", ";", {5, 0}},
                                         ExtractCase{",,", ",", {0, 0, 0}}, ExtractCase{"abc", ",", {0}},
                                         ExtractCase{"12;34", "", {12}}, ExtractCase{"", ",", {}}));

TEST(AccumulateIdsTest, JoinsWithTheSeparatorBetweenNeighboursOnly)
{
    const std::vector<ContactId> three{1, 22, -3};
    EXPECT_EQ(OvTypes::accumulateContactIdsToString(three, ","), "1,22,-3");
    const std::vector<ContactId> one{7};
    EXPECT_EQ(OvTypes::accumulateContactIdsToString(one, ", "), "7");
    const std::vector<ContactId> two{1, 2};
    EXPECT_EQ(OvTypes::accumulateContactIdsToString(two, ""), "12");
    EXPECT_EQ(OvTypes::accumulateContactIdsToString({}, ","), "");
}

TEST(LoggedUsersTest, ReplacesTheWholeListKeepingZerosAndDuplicates)
{
    Calls::Native::LoggedUsers users;
    EXPECT_TRUE(users.getUsers().empty());
    users.setUsers({5, 0, 5});
    EXPECT_THAT(users.getUsers(), ElementsAre(ContactId(5), ContactId(0), ContactId(5)));
    users.setUsers({9});
    EXPECT_THAT(users.getUsers(), ElementsAre(ContactId(9)));
}

} // namespace
