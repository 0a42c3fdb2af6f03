#include "form_fields.h"

#include <gtest/gtest.h>

namespace rudiv::callsserver {
namespace {

TEST(FormFields, DecodeInOrderWithDuplicatesAndPlusAsSpace)
{
    FormFields fields;
    ASSERT_TRUE(appendFormFields("a=x+y&b=%26%3D&a=2&empty=&bare&line=1%0D%0A2", fields));
    EXPECT_EQ(fields, (FormFields{{"a", "x y"}, {"b", "&="}, {"a", "2"}, {"empty", ""}, {"bare", ""}, {"line", "1\r\n2"}}));
    EXPECT_EQ(*findField(fields, "a"), "x y");
    EXPECT_EQ(findField(fields, "missing"), nullptr);
    EXPECT_FALSE(appendFormFields("a=%zz", fields));
}

TEST(FormFields, StopAtTheEndOfAView)
{
    // A request target as the HTTP parser hands it out: a view into a longer text.
    const std::string line = "a=1&userId=42 HTTP/1.1\r\n";
    FormFields fields;
    ASSERT_TRUE(appendFormFields(std::string_view(line).substr(0, line.find(' ')), fields));
    EXPECT_EQ(fields, (FormFields{{"a", "1"}, {"userId", "42"}}));
}

TEST(FormFields, DecimalNumbersAreWholeTexts)
{
    EXPECT_EQ(parseDecimal("42"), 42);
    EXPECT_EQ(parseDecimal("-7"), -7);
    EXPECT_FALSE(parseDecimal(""));
    EXPECT_FALSE(parseDecimal("12ab"));
    EXPECT_FALSE(parseDecimal("99999999999999999999"));
    EXPECT_FALSE(parseDecimal(static_cast<const std::string*>(nullptr)));
}

} // namespace
} // namespace rudiv::callsserver
