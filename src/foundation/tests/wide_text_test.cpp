#include "foundation/wide_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(WideTextTest, ConvertsBothWays)
{
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"Window", "Window"},
        {L"Gr\u00FC\u00DFe \u043C\u0438\u0440",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xD0\xBC\xD0\xB8\xD1\x80"},
        {L"\u20AC \U0001F600", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.utf8);
        EXPECT_EQ(std_utils::toUtf8(std::wstring_view(testCase.wide)), testCase.utf8);
        EXPECT_EQ(std_utils::toUtf8(testCase.wide.c_str()), testCase.utf8);
        EXPECT_EQ(std_utils::toUtf8(testCase.wide), testCase.utf8);
        EXPECT_EQ(std_utils::fromUtf8(std::string_view(testCase.utf8)), testCase.wide);
        EXPECT_EQ(std_utils::fromUtf8(testCase.utf8.c_str()), testCase.wide);
        EXPECT_EQ(std_utils::fromUtf8(testCase.utf8), testCase.wide);
    }
}

TEST(WideTextTest, StringObjectsStopAtTheFirstNulViewsDoNot)
{
    const std::wstring wide = L"ab\0cd"s;
    const std::string utf8 = "ab\0cd"s;

    EXPECT_EQ(std_utils::toUtf8(wide), "ab");
    EXPECT_EQ(std_utils::toUtf8(std::wstring_view(wide)), utf8);
    EXPECT_EQ(std_utils::fromUtf8(utf8), L"ab");
    EXPECT_EQ(std_utils::fromUtf8(std::string_view(utf8)), wide);
}

TEST(WideTextTest, InvalidInputThrowsRangeError)
{
    // A lone byte FF, an overlong "/" and a code point above U+10FFFF.
    const std::string_view invalidUtf8[] = {"\xFF"sv, "\xC0\xAF"sv, "\xF4\x90\x80\x80"sv};
    for (const auto text : invalidUtf8) {
        EXPECT_THROW(std_utils::fromUtf8(text), std::range_error);
    }
    EXPECT_THROW(std_utils::toUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), std::range_error);
}

} // namespace
