#include "foundation/utf_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two emoji outside the basic plane: four UTF-16 units.
const std::u16string kTwoEmoji = u"\U0001F600\U0001F601";
// "e" followed by a combining acute accent: one grapheme of two units.
const std::u16string kAccentedE = u"e\u0301";

std::vector<std::u16string> split(std::u16string_view text, std::size_t maxLength)
{
    std::vector<std::u16string> chunks;
    UtfUtils::splitText(text, maxLength, [&chunks](std::u16string_view chunk) { chunks.emplace_back(chunk); });
    return chunks;
}

TEST(UtfUtilsTest, FirstGraphemesBound)
{
    struct Case {
        std::u16string text;
        std::size_t count;
        std::size_t expected;
    };
    const Case cases[] = {
        {u"abc", 5, 3},
        {u"abc", 0, 0},
        {u"abc", 2, 2},
        {kTwoEmoji, 1, 2},
        {kTwoEmoji, 3, 4},
        {kTwoEmoji, 2, 4},
        {kAccentedE + u"x", 1, 2},
        {u"", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtfUtils::getFirstGraphemesBound(c.text, c.count), c.expected)
            << "count " << c.count << " length " << c.text.size();
    }
}

TEST(UtfUtilsTest, SplitsOnGraphemeBoundaries)
{
    using Chunks = std::vector<std::u16string>;
    EXPECT_EQ(split(u"abcdef", 2), (Chunks{u"ab", u"cd", u"ef"}));
    EXPECT_EQ(split(u"abcd", 1), (Chunks{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(split(u"abcde", 2), (Chunks{u"ab", u"cd", u"e"}));
    EXPECT_EQ(split(u"abc", 10), (Chunks{u"abc"}));
    // A surrogate pair is never cut in two.
    EXPECT_EQ(split(u"a" + kTwoEmoji, 2), (Chunks{u"a", u"\U0001F600", u"\U0001F601"}));
    EXPECT_EQ(split(u"x" + kAccentedE + u"y", 2), (Chunks{u"x", kAccentedE, u"y"}));
}

TEST(UtfUtilsTest, EmptyTextGivesNoChunk) { EXPECT_TRUE(split(u"", 3).empty()); }

TEST(UtfUtilsTest, GraphemeLongerThanTheLimitStandsAlone)
{
    using Chunks = std::vector<std::u16string>;
    // Mid-text, the long grapheme forms its own chunk.
    EXPECT_EQ(split(u"a" + kAccentedE + u"b", 1), (Chunks{u"a", kAccentedE, u"b"}));
    // At the start, an empty chunk comes first.
    EXPECT_EQ(split(kAccentedE + u"b", 1), (Chunks{u"", kAccentedE, u"b"}));
}

} // namespace
