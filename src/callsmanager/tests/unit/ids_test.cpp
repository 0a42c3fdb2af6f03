#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "calls/failure_codes.h"
#include "calls/ids.h"
#include "link/logged_users.h"

namespace CallsTest {
namespace {

using Calls::Native::IdSerializer;

constexpr std::int64_t kNoChat = std::numeric_limits<std::int64_t>::max();

struct TextCase {
    std::string text;
    std::int64_t value;
};

class UserIdTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(UserIdTextTest, ReadsTheLeadingDecimalNumber)
{
    EXPECT_EQ(Calls::Native::toUserId(GetParam().text).value(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Texts, UserIdTextTest,
                         testing::Values(TextCase{"42", 42}, TextCase{"12abc", 12}, TextCase{"-17", -17}, TextCase{"+12", 0},
                                         TextCase{"", 0}, TextCase{"-", 0}, TextCase{" 5", 0},
                                         TextCase{"12345678901234567890", 0},
                                         TextCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}));

class ContactTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ContactTextTest, ReadsOnlyTheContactForm)
{
    EXPECT_EQ(IdSerializer::getContactId(GetParam().text).value(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Texts, ContactTextTest,
                         testing::Values(TextCase{"u42", 42}, TextCase{"u-17", -17}, TextCase{"17", 0}, TextCase{"c5", 0},
                                         TextCase{"u", 0}, TextCase{"", 0}, TextCase{"ux", 0}));

class ChatTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ChatTextTest, ReadsOnlyTheChatForm) { EXPECT_EQ(IdSerializer::getChatId(GetParam().text).value(), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Texts, ChatTextTest,
                         testing::Values(TextCase{"c5x", 5}, TextCase{"c-5", -5}, TextCase{"u5", kNoChat}, TextCase{"", kNoChat},
                                         TextCase{"c", kNoChat}, TextCase{"cz", kNoChat}));

TEST(IdTextsTest, WrittenFormsReadBack)
{
    EXPECT_EQ(IdSerializer::saveContactId(42), "u42");
    EXPECT_EQ(IdSerializer::saveChatId(-5), "c-5");
    EXPECT_EQ(Calls::Native::toSdkUserId(-3), "-3");
    EXPECT_EQ(IdSerializer::getContactId(IdSerializer::saveContactId(9)), OvTypes::ContactId{9});
    EXPECT_EQ(IdSerializer::getChatId(IdSerializer::saveChatId(9)), OvTypes::ChatId{9});
    EXPECT_EQ(Calls::Native::toSdkTargetId(OvTypes::ContactId{7}), "7");
    EXPECT_EQ(Calls::Native::toSdkTargetId(OvTypes::ChatId{7}), "7");
}

TEST(FailureCodesTest, ReasonsAndCodesAreInverseOnTheSharedRange)
{
    for (int reason = 1; reason <= 13; ++reason) {
        const auto value = static_cast<OvTypes::Calls::CallFailedReason>(reason);
        EXPECT_EQ(Calls::Native::failureReasonOf(Calls::Native::failureCodeOf(value)), value) << reason;
    }
    EXPECT_EQ(Calls::Native::failureReasonOf(410), static_cast<OvTypes::Calls::CallFailedReason>(14));
    EXPECT_EQ(Calls::Native::failureReasonOf(403), static_cast<OvTypes::Calls::CallFailedReason>(15));
    EXPECT_EQ(Calls::Native::failureReasonOf(0), OvTypes::Calls::CallFailedReason::Unknown);
    EXPECT_EQ(Calls::Native::failureCodeOf(static_cast<OvTypes::Calls::CallFailedReason>(15)), -1);
}

} // namespace
} // namespace CallsTest
