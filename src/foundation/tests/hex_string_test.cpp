#include "foundation/hex_string.h"

#include "test_support/default_log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using std_utils::toHexString;

TEST(HexStringTest, WritesFieldsOfConsecutiveBytes)
{
    const std::uint8_t data[] = {0x01, 0xAB, 0xCD, 0xEF, 0x00, 0x7F, 0x80, 0xFF, 0x10, 0x20, 0x30};
    struct Case {
        std::vector<long unsigned int> fields;
        const char* separator;
        const char* expected;
    };
    const Case cases[] = {
        {{1, 3}, " ", "01 ABCDEF"},
        {{1, 0, 3}, " ", "01  ABCDEF"},
        {{4}, " ", "01ABCDEF"},
        {{1, 2, 4, 1, 2, 1}, " ", "01 ABCD EF007F80 FF 1020 30"},
        {{2, 2}, "", "01ABCDEF"},
        {{1, 1}, " | ", "01 | AB"},
        {{0}, " ", ""},
        {{0, 0}, "-", "-"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.expected);
        EXPECT_EQ(toHexString(data, testCase.fields, testCase.separator), testCase.expected);
    }
}

TEST(HexStringTest, NoFieldsIsReportedAndGivesTheEmptyText)
{
    DefaultLogCapture log;
    const std::uint8_t data[] = {0x01};

    EXPECT_EQ(toHexString(data, {}, " "), "");

    EXPECT_THAT(log.texts(spdlog::level::critical), testing::ElementsAre(testing::HasSubstr("(fieldSizes.size() > 0)")));
}

} // namespace
