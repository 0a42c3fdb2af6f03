#include "foundation/platform_values.h"

#include <gtest/gtest.h>

#include "test_support/default_log_capture.h"
#include "foundation/json_body.h"
#include "foundation/struct_cerealization_error.h"

namespace {

using calls::signaling::RuntimePlatform;

TEST(RuntimePlatformTest, NamesAndLookup)
{
    const std::pair<std::string_view, RuntimePlatform> named[] = {
        {"WINDOWS_X86_64", RuntimePlatform::WINDOWS_X86_64},
        {"LINUX_X86_64", RuntimePlatform::LINUX_X86_64},
        {"MACOS_X86_64", RuntimePlatform::MACOS_X86_64},
        {"MACOS_ARM", RuntimePlatform::MACOS_ARM},
        {"DEFAULT", RuntimePlatform::DEFAULT},
    };
    for (const auto& [name, platform] : named) {
        EXPECT_EQ(calls::signaling::runtimePlatformFromString(name), platform) << name;
        EXPECT_EQ(calls::signaling::runtimePlatformName(platform), name);
    }
    for (const std::string_view other : {"UNKNOWN", "", "linux_x86_64", "LINUX_X86_64 "}) {
        EXPECT_EQ(calls::signaling::runtimePlatformFromString(other), RuntimePlatform::UNKNOWN) << other;
    }
    EXPECT_EQ(calls::signaling::runtimePlatformName(RuntimePlatform::UNKNOWN), "UNKNOWN");
    EXPECT_EQ(calls::signaling::runtimePlatformName(static_cast<RuntimePlatform>(9)), "");
}

TEST(PlatformValuesTest, OnlyDefaultIsValid)
{
    const std::string text = R"({"values": {"DEFAULT": "x"}})";
    const auto [ok, report] = PlatformValues::parse(text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(report, "Config values by platform: \nDEFAULT:\n\tx\n");
    EXPECT_EQ(PlatformValues::currentPlatformValue(text), "x");
}

TEST(PlatformValuesTest, MissingDefaultListsTheUncoveredPlatforms)
{
    const std::string text = R"({"values": {"LINUX_X86_64": "a", "WINDOWS_X86_64": "b"}})";
    const auto [ok, report] = PlatformValues::parse(text);
    EXPECT_FALSE(ok);
    EXPECT_EQ(report,
              "Config values by platform: \n"
              "WINDOWS_X86_64:\n\tb\n"
              "LINUX_X86_64:\n\ta\n"
              "Default platform section is missing and the following platforms are not covered:\n"
              " - MACOS_X86_64\n"
              " - MACOS_ARM\n"
              " - DEFAULT\n");
    EXPECT_EQ(PlatformValues::currentPlatformValue(text), "a");
}

TEST(PlatformValuesTest, AllPlatformsWithDefault)
{
    const std::string text =
        R"({"other": 1, "values": {"MACOS_ARM": "m1", "DEFAULT": "d", "WINDOWS_X86_64": "w",
          "MACOS_X86_64": "m", "LINUX_X86_64": "l"}})";
    const auto [ok, report] = PlatformValues::parse(text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(report,
              "Config values by platform: \nWINDOWS_X86_64:\n\tw\nLINUX_X86_64:\n\tl\n"
              "MACOS_X86_64:\n\tm\nMACOS_ARM:\n\tm1\nDEFAULT:\n\td\n");
}

TEST(PlatformValuesTest, AllMachinePlatformsWithoutDefaultAreValid)
{
    const std::string text =
        R"({"values": {"WINDOWS_X86_64": "w", "LINUX_X86_64": "l", "MACOS_X86_64": "m",
          "MACOS_ARM": "a"}})";
    const auto [ok, report] = PlatformValues::parse(text);
    EXPECT_FALSE(ok) << "DEFAULT itself counts as a platform that must be covered";
    EXPECT_NE(report.find(" - DEFAULT\n"), std::string::npos);
}

TEST(PlatformValuesTest, UnknownNamesReadAsZeroAndStayOutOfTheReport)
{
    const std::string text = R"({"values": {"linux_x86_64": "lower", "DEFAULT": "d"}})";
    const auto [ok, report] = PlatformValues::parse(text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(report, "Config values by platform: \nDEFAULT:\n\td\n");
    EXPECT_EQ(PlatformValues::currentPlatformValue(text), "d");
    const auto values = PlatformValues::fromJson(text).values;
    ASSERT_TRUE(values.contains(RuntimePlatform::UNKNOWN));
    EXPECT_EQ(values.at(RuntimePlatform::UNKNOWN), "lower");
}

TEST(PlatformValuesTest, FirstOfRepeatedNamesWins)
{
    const auto values = PlatformValues::fromJson(R"({"values": {"DEFAULT": "first", "DEFAULT": "second",
                                              "UNKNOWN": "u1", "bogus": "u2"}})")
                            .values;
    EXPECT_EQ(values.at(RuntimePlatform::DEFAULT), "first");
    EXPECT_EQ(values.at(RuntimePlatform::UNKNOWN), "u1");
}

TEST(PlatformValuesTest, ReadingFailuresAreReported)
{
    struct Case {
        std::string text;
        std::string report;
    };
    const std::string missing = "JSON Parsing failed - provided NVP (values) not found";
    const Case cases[] = {
        {R"({"values": {}})", "Object deserialization has failed: JSON Parsing error - not an unordered map\n "},
        {R"({"values": ["DEFAULT"]})", "Object deserialization has failed: JSON Parsing error - not an unordered map\n "},
        {"{}", "Object deserialization has failed: " + missing + "\n "},
        {"[1, 2]", "Object deserialization has failed: " + missing + "\n "},
        {R"({"Values": {"DEFAULT": "x"}})", "Object deserialization has failed: " + missing + "\n "},
    };
    for (const auto& c : cases) {
        const auto [ok, report] = PlatformValues::parse(c.text);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(report, c.report) << c.text;
    }
}

TEST(PlatformValuesTest, FromJsonThrowsReadingErrors)
{
    struct Case {
        std::string text;
        std::string what;
    };
    const Case cases[] = {
        {"{}", "JSON Parsing failed - provided NVP (values) not found"},
        {"not json at all", "JSON Parsing failed - provided NVP (values) not found"},
        {R"({"values": 3})", "JSON Parsing error - not an unordered map"},
    };
    for (const auto& c : cases) {
        try {
            PlatformValues::fromJson(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const cereal::Exception& error) {
            EXPECT_NE(dynamic_cast<const calls::StructCerealizationError*>(&error), nullptr);
            EXPECT_EQ(std::string(error.what()), c.what);
        }
    }
    EXPECT_THROW(PlatformValues::currentPlatformValue("{}"), calls::StructCerealizationError);
}

TEST(PlatformValuesTest, NonStringValueIsAReadingError)
{
    const auto [ok, report] = PlatformValues::parse(R"({"values": {"DEFAULT": 5}})");
    EXPECT_FALSE(ok);
    EXPECT_EQ(report.rfind("Object deserialization has failed: ", 0), 0u) << report;
}

TEST(PlatformValuesTest, ByteOrderMarkIsSkippedByTheReader)
{
    EXPECT_EQ(PlatformValues::currentPlatformValue("\xEF\xBB\xBF"
                                                   R"({"values": {"DEFAULT": "x"}})"),
              "x");
}

TEST(PlatformValuesTest, InvalidJsonUnderlinesWhereParsingStopped)
{
    const auto [ok, report] = PlatformValues::parse(R"({"values": {"DEFAULT": "x",}})");
    EXPECT_FALSE(ok);
    EXPECT_EQ(report,
              "Provided input is invalid:\n"
              R"({"values": {"DEFAULT": "x",}})"
              "\n"
              "~~~~~~~~~~~~~~~~~~~~~~~~~~~^\n");
}

TEST(PlatformValuesTest, NoPlatformValueGivesAnEmptyText)
{
    EXPECT_EQ(PlatformValues::currentPlatformValue(R"({"values": {"MACOS_ARM": "m"}})"), "");
}

TEST(PlatformValuesTest, JsonRoundTrip)
{
    PlatformValues values;
    values.values = {{RuntimePlatform::LINUX_X86_64, "l \"quoted\""}, {RuntimePlatform::DEFAULT, ""}};
    for (const bool pretty : {false, true}) {
        const auto text = PlatformValues::toJson(values, pretty);
        EXPECT_EQ(text.find('\n') != std::string::npos, pretty) << text;
        EXPECT_EQ(PlatformValues::fromJson(text).values, values.values) << text;
    }
}

TEST(PlatformValuesTest, DefaultJsonHoldsTheFiveNamedPlatforms)
{
    const auto text = PlatformValues::defaultJson();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const auto values = PlatformValues::fromJson(text).values;
    EXPECT_EQ(values.size(), 5u);
    EXPECT_FALSE(values.contains(RuntimePlatform::UNKNOWN));
    for (const auto& [platform, value] : values) {
        EXPECT_EQ(value, "");
    }
    EXPECT_TRUE(PlatformValues::parse(text).first);
}

TEST(PlatformValuesTest, OutOfRangePlatformIsWrittenWithAnEmptyName)
{
    PlatformValues values;
    values.values = {{static_cast<RuntimePlatform>(42), "v"}};
    EXPECT_EQ(PlatformValues::toJson(values, false), R"({"values":{"":"v"}})");
}

TEST(JsonBodyTest, ParsesAnyRootAndHandsTheDocumentOver)
{
    calls::JsonBody body;
    EXPECT_TRUE(body.body.empty());
    EXPECT_TRUE(body.document.IsNull());

    body.parse(R"({"a": [1, 2]})");
    ASSERT_TRUE(body.document.IsObject());
    EXPECT_EQ(body.document["a"].Size(), 2u);
    EXPECT_EQ(body.body, R"({"a": [1, 2]})");

    // The values live in the document's pool: they outlive the text and the body.
    rapidjson::Document taken = std::move(body.document);
    body = calls::JsonBody(" 42 ");
    EXPECT_EQ(taken["a"][1].GetInt(), 2);
    EXPECT_EQ(body.document.GetInt(), 42);
    EXPECT_EQ(body.body, " 42 ");
    EXPECT_FALSE(body.document.HasParseError());
}

TEST(JsonBodyTest, RejectsWhatIsNotExactlyOneValue)
{
    struct Case {
        std::string text;
        std::size_t offset;
        std::string what;
    };
    const Case cases[] = {
        {"", 0, "RapidJSON error kParseErrorDocumentEmpty at offset 0\n\n^"},
        {"   ", 3, "RapidJSON error kParseErrorDocumentEmpty at offset 3\n   \n~~~^"},
        {"{} x", 3, "RapidJSON error kParseErrorDocumentRootNotSingular at offset 3\n{} x\n~~~^"},
        {R"({"a":1,})", 7, "RapidJSON error kParseErrorObjectMissName at offset 7\n{\"a\":1,}\n~~~~~~~^"},
        {"[1,\n2,\n3 x]", 9, "RapidJSON error kParseErrorArrayMissCommaOrSquareBracket at offset 9\n3 x]\n~~^"},
    };
    for (const auto& c : cases) {
        calls::JsonBody body(R"({"kept": true})");
        try {
            body.parse(c.text);
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const std::invalid_argument& error) {
            const auto* parseError = dynamic_cast<const calls::JsonParseError*>(&error);
            ASSERT_NE(parseError, nullptr);
            EXPECT_EQ(parseError->offset(), c.offset) << c.text;
            EXPECT_EQ(std::string(error.what()), c.what);
        }
        // A failed parse changes nothing.
        EXPECT_EQ(body.body, R"({"kept": true})");
        ASSERT_TRUE(body.document.IsObject());
        EXPECT_TRUE(body.document["kept"].GetBool());
    }
}

TEST(ContextUnderlinedTest, LineAroundTheOffset)
{
    struct Case {
        std::string body;
        std::size_t offset;
        std::size_t window;
        std::string line;
        std::string underline;
    };
    const Case cases[] = {
        {"abcdef", 3, 40, "abcdef", "~~~^"},
        {"first\nsecond line\nthird", 9, 40, "second line", "~~~^"},
        {"0123456789", 5, 2, "3456", "~~^"},
        {"abc", 3, 40, "abc", "~~~^"},
        {"", 0, 40, "", "^"},
        {"ab\ncd", 2, 40, "ab", "~~^"},
    };
    for (const auto& c : cases) {
        const auto [line, underline] = calls::getContextUnderlined(c.body, c.offset, c.window);
        EXPECT_EQ(line, c.line) << c.body << " @" << c.offset;
        EXPECT_EQ(underline, c.underline) << c.body << " @" << c.offset;
    }
}

TEST(ContextUnderlinedTest, OffsetPastTheEndIsReportedAndThrows)
{
    DefaultLogCapture capture;
    EXPECT_THROW(calls::getContextUnderlined("abc", 4, 40), std::out_of_range);
    const auto critical = capture.texts(spdlog::level::critical);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_NE(critical[0].find("(offset <= body.size())"), std::string::npos) << critical[0];
}

} // namespace
