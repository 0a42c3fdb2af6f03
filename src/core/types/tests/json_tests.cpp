#include "core/types/json/json.h"

#include "core/types/config/peer_config.h"
#include "core/types/config/pms_config.h"
#include "core/types/config/webrtc_aec_config.h"

#include "json_test_support.h"
#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jsontest {

struct Inner {
    std::optional<std::int32_t> a;
    std::optional<std::string> b;
    bool operator==(const Inner&) const = default;
};

struct Sample {
    std::int32_t required = 0;
    std::optional<std::int32_t> opt;
    std::optional<Inner> inner;
    std::optional<std::vector<std::int32_t>> list;
    std::optional<calls::StreamBundlingPolicy> policy;
    std::optional<float> real;
    std::optional<calls::meta::FieldTrialMap> trials;
    std::optional<std::string> text;
    std::optional<std::int32_t> after;
    bool operator==(const Sample&) const = default;
};

struct AllOptional {
    std::optional<std::int32_t> x = 7; // a default that a text without "x" must not keep
    std::optional<Inner> inner;
    bool operator==(const AllOptional&) const = default;
};

struct HoldsThreshold {
    std::optional<calls::NetworkThreshold> threshold;
    std::optional<std::int32_t> after;
};

struct Numbers {
    std::optional<std::uint8_t> small;
    std::optional<std::int8_t> smallSigned;
    std::optional<std::uint32_t> unsignedInt;
    std::optional<std::uint64_t> size;
    std::optional<std::int32_t> integer;
    std::optional<bool> flag;
    std::optional<double> real;
};

struct Aecs {
    std::vector<calls::WebRTCAecConfig> aec;
};

} // namespace jsontest

BOOST_HANA_ADAPT_STRUCT(jsontest::Inner, a, b);
BOOST_HANA_ADAPT_STRUCT(jsontest::Sample, required, opt, inner, list, policy, real, trials, text, after);
BOOST_HANA_ADAPT_STRUCT(jsontest::AllOptional, x, inner);
BOOST_HANA_ADAPT_STRUCT(jsontest::HoldsThreshold, threshold, after);
BOOST_HANA_ADAPT_STRUCT(jsontest::Numbers, small, smallSigned, unsignedInt, size, integer, flag, real);
BOOST_HANA_ADAPT_STRUCT(jsontest::Aecs, aec);

namespace {

using calls::StructCerealizationError;
using calls::util::fromJSON;
using calls::util::toJSON;
using jsontest::AllOptional;
using jsontest::Inner;
using jsontest::Sample;

TEST(JsonWriting, EmptyRecordIsEmptyTextAndPresentEmptyRecordIsObject)
{
    EXPECT_EQ(toJSON(AllOptional{std::nullopt, std::nullopt}), "");
    EXPECT_EQ(toJSON(AllOptional{std::nullopt, std::nullopt}, true), "");
    EXPECT_EQ(toJSON(AllOptional{std::nullopt, Inner{}}), R"({"inner":{}})");
    EXPECT_EQ(toJSON(AllOptional{3, Inner{1, std::nullopt}}), R"({"x":3,"inner":{"a":1}})");
}

TEST(JsonWriting, CompactAndIndentedForms)
{
    const calls::NetworkThreshold threshold{100, 5};
    EXPECT_EQ(toJSON(threshold), R"({"rttMsec":100,"lossPercent":5})");
    EXPECT_EQ(toJSON(threshold, true), "{\n    \"rttMsec\": 100,\n    \"lossPercent\": 5\n}");

    Sample sample;
    sample.required = 1;
    sample.list = std::vector<std::int32_t>{1, -2};
    sample.inner = Inner{};
    EXPECT_EQ(toJSON(sample, true),
              "{\n    \"required\": 1,\n    \"inner\": {},\n    \"list\": [\n        1,\n        -2\n    ]\n}");
    sample.list = std::vector<std::int32_t>{};
    EXPECT_EQ(toJSON(sample), R"({"required":1,"inner":{},"list":[]})");
}

TEST(JsonWriting, RealsUseTheShortestDoubleForm)
{
    struct Case {
        float value;
        std::string text;
    };
    const std::vector<Case> cases{
        {0.1f, "0.10000000149011612"}, {250.0f, "250.0"}, {-0.0f, "-0.0"}, {1e-7f, "1.0000000116860974e-7"},
        {0.4f, "0.4000000059604645"},
    };
    for (const auto& c : cases) {
        Sample sample;
        sample.real = c.value;
        EXPECT_EQ(toJSON(sample), R"({"required":0,"real":)" + c.text + "}");
    }
}

TEST(JsonWriting, NonFiniteRealsStayValidJson)
{
    Sample sample;
    sample.real = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(toJSON(sample), R"({"required":0,"real":null})");
    EXPECT_FALSE(fromJSON<Sample>(toJSON(sample)).real);

    sample.real = -std::numeric_limits<float>::infinity();
    const auto text = toJSON(sample);
    EXPECT_EQ(text, R"({"required":0,"real":-1e39})");
    EXPECT_EQ(fromJSON<Sample>(text).real, -std::numeric_limits<float>::infinity());

    jsontest::Numbers numbers;
    numbers.real = std::numeric_limits<double>::infinity();
    EXPECT_EQ(toJSON(numbers), R"({"real":null})");
}

TEST(JsonWriting, EscapesTextsTheRapidJsonWay)
{
    Sample sample;
    sample.text = std::string{"q\"b\\s/\b\t\n\f\r\x01\x1f caf\xC3\xA9"};
    EXPECT_EQ(toJSON(sample), R"({"required":0,"text":"q\"b\\s/\b\t\n\f\r\u0001\u001F café"})");
    EXPECT_EQ(fromJSON<Sample>(toJSON(sample, true)), sample);
}

TEST(JsonReading, OptionalMembersAreLeftEmptyWhenMissing)
{
    const auto read = fromJSON<AllOptional>(R"({"inner":{"a":1}})");
    EXPECT_FALSE(read.x); // the default 7 does not survive
    EXPECT_EQ(read.inner, (Inner{1, std::nullopt}));
}

TEST(JsonReading, MissingRequiredMemberFails)
{
    EXPECT_EQ(failureOf<Sample>(R"({"opt":1})"), notFound("required"));
    EXPECT_EQ(failureOf<calls::NetworkThreshold>(R"({"rttMsec":1})"), notFound("lossPercent"));
    // Inside an optional record the failure is not absorbed.
    EXPECT_EQ(failureOf<jsontest::HoldsThreshold>(R"({"threshold":{"rttMsec":1},"after":2})"), notFound("lossPercent"));
    // A record that is not an object has no members.
    EXPECT_EQ(failureOf<jsontest::HoldsThreshold>(R"({"threshold":null})"), notFound("rttMsec"));
}

TEST(JsonReading, MembersInAnyOrderUnknownIgnoredNamesCaseSensitive)
{
    const auto read = fromJSON<Sample>(R"({"after":9,"unknown":{"x":[1]},"Opt":5,"required":3,"opt":4})");
    EXPECT_EQ(read.required, 3);
    EXPECT_EQ(read.opt, 4);
    EXPECT_EQ(read.after, 9);
}

TEST(JsonReading, DuplicateNamesTakeTheCurrentPositionElseTheFirst)
{
    EXPECT_EQ(fromJSON<Sample>(R"({"required":1,"opt":2,"opt":3})").opt, 2);
    EXPECT_EQ(fromJSON<Sample>(R"({"opt":2,"required":1,"opt":3})").opt, 3);
    EXPECT_EQ(fromJSON<Sample>(R"({"opt":2,"opt":3,"required":1})").opt, 2);
}

TEST(JsonReading, TextsThatAreNotAnObjectReadAsEmptyObject)
{
    for (const std::string text :
         {"", "not json", "[1,2]", "5", "\"s\"", "null", "{\"x\":1", "{} {}", "{\"x\":NaN}", "{\"x\":1,}", "\xEF\xBB\xBF"}) {
        const auto read = fromJSON<AllOptional>(text);
        EXPECT_FALSE(read.x) << text;
        EXPECT_FALSE(read.inner) << text;
        EXPECT_EQ(failureOf<Sample>(text), notFound("required")) << text;
    }
}

TEST(JsonReading, ByteOrderMarkIsDropped) { EXPECT_EQ(fromJSON<AllOptional>("\xEF\xBB\xBF{\"x\":2}").x, 2); }

TEST(JsonReading, DeepNestingReadsAsEmptyObjectWithoutRecursion)
{
    std::string text = "{\"x\":1,\"deep\":";
    text += std::string(100000, '[');
    text += std::string(100000, ']');
    text += "}";
    EXPECT_FALSE(fromJSON<AllOptional>(text).x);

    std::string shallow = "{\"x\":1,\"deep\":" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(fromJSON<AllOptional>(shallow).x, 1);
}

TEST(JsonReading, WrongValueKindsOfOptionalAndRequiredMembers)
{
    for (const std::string value : {"\"5\"", "5.5", "null", "true", "[]", "{}", "4294967296"}) {
        EXPECT_FALSE(fromJSON<Sample>(R"({"required":1,"opt":)" + value + "}").opt) << value;
        EXPECT_NE(failureOf<calls::NetworkThreshold>(R"({"rttMsec":)" + value + R"(,"lossPercent":1})"), "no failure") << value;
    }
    // Members after a failed optional are still read.
    EXPECT_EQ(fromJSON<Sample>(R"({"required":1,"opt":"x","after":3})").after, 3);
}

TEST(JsonReading, RecordsAndListsFromOtherValueKinds)
{
    for (const std::string value : {"null", "[1]", "true", "3", "\"s\""}) {
        const auto read = fromJSON<AllOptional>(R"({"inner":)" + value + "}");
        EXPECT_EQ(read.inner, Inner{}) << value;
    }
    struct Case {
        std::string value;
        std::optional<std::vector<std::int32_t>> list;
    };
    const std::vector<Case> cases{
        {"null", std::vector<std::int32_t>{}},
        {"false", std::vector<std::int32_t>{}},
        {"[]", std::vector<std::int32_t>{}},
        {"[1,-2,3]", std::vector<std::int32_t>{1, -2, 3}},
        {"[1,\"2\"]", std::nullopt},
        {"[1,2.5]", std::nullopt},
        {"{\"a\":1}", std::nullopt},
        {"7", std::nullopt},
        {"\"x\"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = fromJSON<Sample>(R"({"required":1,"list":)" + c.value + R"(,"after":4})");
        EXPECT_EQ(read.list, c.list) << c.value;
        EXPECT_EQ(read.after, 4) << c.value;
    }
}

TEST(JsonReading, NumberKindsAndTheirRanges)
{
    const auto read = fromJSON<jsontest::Numbers>(
        R"({"small":300,"smallSigned":200,"unsignedInt":4294967295,"size":18446744073709551615,"integer":-2147483648,"flag":true,"real":1})");
    EXPECT_EQ(read.small, 44);
    EXPECT_EQ(read.smallSigned, -56);
    EXPECT_EQ(read.unsignedInt, 4294967295u);
    EXPECT_EQ(read.size, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(read.integer, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read.flag, true);
    EXPECT_EQ(read.real, 1.0);

    const auto outOfRange =
        fromJSON<jsontest::Numbers>(R"({"small":-1,"unsignedInt":4294967296,"size":-1,"integer":2147483648,"flag":1})");
    EXPECT_FALSE(outOfRange.small);
    EXPECT_FALSE(outOfRange.unsignedInt);
    EXPECT_FALSE(outOfRange.size);
    EXPECT_FALSE(outOfRange.integer);
    EXPECT_FALSE(outOfRange.flag);

    EXPECT_EQ(fromJSON<Sample>(R"({"required":1,"real":1e39})").real, std::numeric_limits<float>::infinity());
    EXPECT_EQ(fromJSON<Sample>(R"({"required":1,"real":-1e39})").real, -std::numeric_limits<float>::infinity());
}

TEST(JsonEnumerations, TextsAndUnknownValues)
{
    struct Case {
        std::string text;
        calls::StreamBundlingPolicy value;
    };
    const std::vector<Case> cases{
        {"\"MAX_BUNDLE\"", calls::StreamBundlingPolicy::MAX_BUNDLE}, {"\"BALANCED\"", calls::StreamBundlingPolicy::BALANCED},
        {"\"MAX_COMPAT\"", calls::StreamBundlingPolicy::MAX_COMPAT}, {"\"max_bundle\"", calls::StreamBundlingPolicy::UNKNOWN},
        {"\"UNKNOWN\"", calls::StreamBundlingPolicy::UNKNOWN},       {"\"\"", calls::StreamBundlingPolicy::UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromJSON<Sample>(R"({"required":1,"policy":)" + c.text + "}").policy, c.value) << c.text;
    }
    EXPECT_FALSE(fromJSON<Sample>(R"({"required":1,"policy":2})").policy);

    Sample sample;
    sample.policy = static_cast<calls::StreamBundlingPolicy>(9);
    EXPECT_EQ(toJSON(sample), R"({"required":0,"policy":"UNKNOWN"})");
    sample.policy = calls::StreamBundlingPolicy::UNKNOWN;
    EXPECT_EQ(toJSON(sample), R"({"required":0,"policy":"UNKNOWN"})");
    EXPECT_EQ(calls::meta::enumFromText<calls::RtcpMuxingPolicy>("REQUIRE"), calls::RtcpMuxingPolicy::REQUIRE);
    EXPECT_EQ(calls::meta::enumFromText<calls::ScalabilityMode>("L1T3"), calls::ScalabilityMode::L1T3);
    EXPECT_EQ(calls::toString(calls::ScalabilityMode::L1T1), "L1T1");
}

TEST(JsonFieldTrials, ReadingRules)
{
    using Trials = calls::meta::FieldTrialMap;
    struct Case {
        std::string value;
        std::optional<Trials> trials;
    };
    const std::vector<Case> cases{
        {R"({"B":"2","A":"1"})", Trials{{"A", "1"}, {"B", "2"}}},
        {R"({"A":"first","A":"second"})", Trials{{"A", "first"}}},
        {R"({"A":"1","B":"x/y"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"(["A"])", std::nullopt},
        {R"("A")", std::nullopt},
        {R"({"A":1})", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = fromJSON<Sample>(R"({"required":1,"trials":)" + c.value + R"(,"after":5})");
        EXPECT_EQ(read.trials, c.trials) << c.value;
        EXPECT_EQ(read.after, 5) << c.value;
    }
}

TEST(JsonFieldTrials, WritingRules)
{
    Sample sample;
    sample.trials = calls::meta::FieldTrialMap{{"WebRTC-B", "Enabled"}, {"WebRTC-A", "Disabled"}};
    EXPECT_EQ(toJSON(sample), R"({"required":0,"trials":{"WebRTC-A":"Disabled","WebRTC-B":"Enabled"}})");

    sample.trials = calls::meta::FieldTrialMap{};
    EXPECT_EQ(toJSON(sample), R"({"required":0,"trials":{}})");
    EXPECT_FALSE(fromJSON<Sample>(toJSON(sample)).trials);

    sample.trials = calls::meta::FieldTrialMap{{"WebRTC-A", "a/b"}};
    try {
        toJSON(sample);
        FAIL() << "an invalid trial was written";
    } catch (const StructCerealizationError& error) {
        EXPECT_STREQ(error.what(), "JSON Saving error - invalid field trial");
    }
}

TEST(JsonNamedVariant, ReadingByName)
{
    const auto read = fromJSON<jsontest::Aecs>(
        R"({"aec":[{"name":"AEC3","config":{"delay":{}}},{"name":"aec3","config":{"x":1}},{"name":"RNNAEC","config":{"freq":1}},{"config":{},"name":"other"}]})");
    ASSERT_EQ(read.aec.size(), 4u);
    ASSERT_TRUE(std::holds_alternative<calls::AEC3Config>(read.aec[0]));
    EXPECT_TRUE(std::get<calls::AEC3Config>(read.aec[0]).delay);
    EXPECT_EQ(std::get<calls::WebRTCAecConfig::Unknown>(read.aec[1]).name, "aec3");
    EXPECT_EQ(std::get<calls::RNNAecConfig>(read.aec[2]).freq, 1);
    EXPECT_EQ(std::get<calls::WebRTCAecConfig::Unknown>(read.aec[3]).name, "other");
}

TEST(JsonNamedVariant, FailuresOfTheNameAndConfigMembers)
{
    EXPECT_EQ(failureOf<jsontest::Aecs>(R"({"aec":[{"name":"RNNAEC"}]})"), notFound("config"));
    EXPECT_EQ(failureOf<jsontest::Aecs>(R"({"aec":[{"config":{}}]})"), notFound("name"));
    EXPECT_EQ(failureOf<jsontest::Aecs>(R"({"aec":[5]})"), notFound("name"));
    EXPECT_NE(failureOf<jsontest::Aecs>(R"({"aec":[{"name":7}]})"), "no failure");
    // A config that is not an object reads as an empty record.
    const auto read = fromJSON<jsontest::Aecs>(R"({"aec":[{"name":"AEC3","config":[]}]})");
    EXPECT_EQ(std::get<calls::AEC3Config>(read.aec.at(0)), calls::AEC3Config{});
}

TEST(JsonNamedVariant, WritingUnknownReportsAndWritesAnEmptyName)
{
    jsontest::Aecs aecs;
    aecs.aec.emplace_back(calls::WebRTCAecConfig::Unknown{"NEWAEC"});
    aecs.aec.emplace_back(calls::AEC3Config{});
    aecs.aec.emplace_back(calls::RNNAecConfig{});
    LogCapture log;
    const auto text = toJSON(aecs);
    EXPECT_EQ(text, R"({"aec":[{"name":""},{"name":"AEC3","config":{}},{"name":"RNNAEC","config":{}}]})");
    EXPECT_TRUE(log.contains("Trying to serialize 'Unknown' (name NEWAEC) for named variant (NAME_TAG name, VALUE_TAG config)"));
    EXPECT_EQ(std::get<calls::WebRTCAecConfig::Unknown>(fromJSON<jsontest::Aecs>(text).aec.at(0)).name, "");
}

TEST(JsonNamedVariant, DefaultElementIsUnknownWithEmptyName)
{
    const calls::WebRTCAecConfig element;
    EXPECT_EQ(std::get<calls::WebRTCAecConfig::Unknown>(element).name, "");
}

TEST(JsonDocument, ReadsFromAParsedDocument)
{
    rapidjson::Document document;
    document.Parse(R"({"required":4,"inner":{"b":"x"}})");
    const auto read = fromJSON<Sample>(std::move(document));
    EXPECT_EQ(read.required, 4);
    EXPECT_EQ(read.inner, (Inner{std::nullopt, "x"}));

    rapidjson::Document array;
    array.Parse("[1]");
    EXPECT_THROW(fromJSON<Sample>(std::move(array)), StructCerealizationError);
}

TEST(JsonRoundTrip, WrittenRecordsReadBackEqual)
{
    Sample sample;
    sample.required = -3;
    sample.opt = 5;
    sample.inner = Inner{2, "two"};
    sample.list = std::vector<std::int32_t>{};
    sample.policy = calls::StreamBundlingPolicy::MAX_COMPAT;
    sample.real = 1.25e-30f;
    sample.trials = calls::meta::FieldTrialMap{{"a", "b"}};
    sample.text = "\x7f\xff";
    for (const bool pretty : {false, true}) {
        EXPECT_EQ(fromJSON<Sample>(toJSON(sample, pretty)), sample);
    }
}

} // namespace

namespace {

TEST(JsonReading, RealZerosWithLargeExponentsReadAsZero)
{
    struct Case {
        std::string number;
        bool negative;
    };
    const std::vector<Case> cases{
        {"0e50", false}, {"-0e50", true}, {"0.000000000000000000000000000000", false}, {"-0.0E-400", true}, {"0.0", false},
    };
    for (const auto& c : cases) {
        const auto read =
            fromJSON<Sample>(R"({"opt":)" + c.number + R"(,"real":)" + c.number + R"(,"required":7,"text":"0e50"})");
        ASSERT_TRUE(read.real) << c.number;
        EXPECT_EQ(*read.real, 0.0f) << c.number;
        EXPECT_EQ(std::signbit(*read.real), c.negative) << c.number;
        EXPECT_FALSE(read.opt) << c.number; // still a real, not an integer
        EXPECT_EQ(read.required, 7) << c.number;
        EXPECT_EQ(read.text, "0e50") << c.number;
    }
    EXPECT_EQ(fromJSON<Sample>(R"({"required":1,"real":10e-5})").real, 1e-4f);
}

TEST(JsonReading, NumbersBeyondTheParserRangeReadAsEmptyObject)
{
    EXPECT_FALSE(fromJSON<AllOptional>(R"({"x":1,"big":1e999999})").x);
}

} // namespace
