#include "core/types/participant_key.h"

#include "hash_agreement.h"
#include "key_text.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <set>

using calls::ParticipantIdCommon;
using calls::ParticipantIdExternal;
using calls::ParticipantIdInternal;
using calls::ParticipantIdRurud;
using calls::ParticipantKeyCommon;
using calls::ParticipantKeyExternal;
using calls::ParticipantKeyInternal;
using calls::ParticipantKeyRurud;
using calls::signaling::ExternalType;
using calls::signaling::IdType;

namespace {

struct ParseCase {
    std::string text;
    std::optional<ParticipantKeyInternal> expected;
};

TEST(ParticipantKeyText, ParsesCompactForms)
{
    const std::vector<ParseCase> cases{
        {"", ParticipantKeyInternal{0, IdType::UNKNOWN, 0}},
        {"123", ParticipantKeyInternal{123, IdType::USER}},
        {"u123", ParticipantKeyInternal{123, IdType::USER}},
        {"g5:d3", ParticipantKeyInternal{5, IdType::GROUP, 3}},
        {"d3:g5", ParticipantKeyInternal{5, IdType::GROUP, 3}},
        {"u1:u2", ParticipantKeyInternal{2, IdType::USER}},
        {"u1:d4:g9", ParticipantKeyInternal{9, IdType::GROUP, 4}},
        {"u5:", ParticipantKeyInternal{5, IdType::USER}},
        {"u-7", ParticipantKeyInternal{-7, IdType::USER}},
        {"u+7", ParticipantKeyInternal{7, IdType::USER}},
        {"u 7", ParticipantKeyInternal{7, IdType::USER}},
        {"u", ParticipantKeyInternal{0, IdType::USER}},
        {"d", ParticipantKeyInternal{0, IdType::UNKNOWN, 0}},
        {"u7:d-3", ParticipantKeyInternal{7, IdType::USER, -3}},
        {"u1:d127", ParticipantKeyInternal{1, IdType::USER, 127}},
        {"u1:d-128", ParticipantKeyInternal{1, IdType::USER, -128}},
        {"u1:d0", ParticipantKeyInternal{1, IdType::USER, 0}},
        {"u9223372036854775807", ParticipantKeyInternal{INT64_MAX, IdType::USER}},
        {"u-9223372036854775808", ParticipantKeyInternal{INT64_MIN, IdType::USER}},
        {":u5", std::nullopt},
        {"u5::d1", std::nullopt},
        {"U5", std::nullopt},
        {"x1", std::nullopt},
        {"u5x", std::nullopt},
        {"u5 ", std::nullopt},
        {"-7", std::nullopt},
        {"u-", std::nullopt},
        {"u ", std::nullopt},
        {"d128", std::nullopt},
        {"d-129", std::nullopt},
        {"u99999999999999999999", std::nullopt},
        {"u9223372036854775808", std::nullopt},
        {"u12-d3", std::nullopt},
        {":", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = calls::parseParticipantKeyInternal(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << c.text;
        }
    }
}

TEST(ParticipantKeyText, PrintsCompactAndDashForms)
{
    struct Case {
        ParticipantKeyInternal key;
        bool dash;
        std::string text;
    };
    const std::vector<Case> cases{
        {{123, IdType::USER}, false, "u123"},       {{5, IdType::GROUP}, false, "g5"},
        {{12, IdType::USER, 3}, false, "u12:d3"},   {{12, IdType::USER, 3}, true, "u12-d3"},
        {{7, IdType::USER, -3}, false, "u7:d-3"},   {{0, IdType::UNKNOWN}, false, "?0"},
        {{4, static_cast<IdType>(9)}, false, "?4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calls::toString(c.key, c.dash), c.text);
    }
}

TEST(ParticipantKeyText, PrintedGroupAndUserKeysParseBack)
{
    for (const auto& key : {ParticipantKeyInternal{1, IdType::USER, 1}, ParticipantKeyInternal{-5, IdType::GROUP, -128},
                            ParticipantKeyInternal{INT64_MIN, IdType::USER, 127}, ParticipantKeyInternal{0, IdType::GROUP}}) {
        EXPECT_EQ(calls::parseParticipantKeyInternal(calls::toString(key)), key);
    }
    // The unknown type prints as "?", which no parser accepts.
    EXPECT_FALSE(calls::parseParticipantKeyInternal(calls::toString(ParticipantKeyInternal{})));
}

TEST(ParticipantKeyText, TokenParsersReportWrongFirstCharacterAndKeepTarget)
{
    LogCapture log;
    ParticipantKeyInternal target{42, IdType::GROUP, 7};
    EXPECT_FALSE(calls::detail::parseUGToken(target, "x1"));
    EXPECT_TRUE(log.contains("token[0] == 'u' || token[0] == 'g' || isdigit(token[0])"));
    EXPECT_FALSE(calls::detail::parseDToken(target, "u1"));
    EXPECT_TRUE(log.contains("token[0] == 'd'"));
    EXPECT_FALSE(calls::detail::parseDToken(target, "d300"));
    EXPECT_EQ(target, (ParticipantKeyInternal{42, IdType::GROUP, 7}));
}

TEST(ParticipantKeyDescription, DescribesEveryKind)
{
    struct Case {
        ParticipantKeyCommon key;
        std::string description;
    };
    const std::vector<Case> cases{
        {ParticipantKeyCommon{}, "UNKNOWN"},
        {ParticipantKeyInternal{123, IdType::USER}, "USER_#123"},
        {ParticipantKeyInternal{123, IdType::USER, 2}, "USER_#123_DEV2"},
        {ParticipantKeyInternal{8, static_cast<IdType>(7)}, "_#8"},
        {ParticipantKeyExternal{"abc", ExternalType::RURUD}, "RURUD_USER \"abc\""},
        {ParticipantKeyExternal{"abc", ExternalType::RURUD, 2}, "RURUD_USER \"abc\" (2)"},
        {ParticipantKeyExternal{"abc", ExternalType::ANONYM}, "ANONYM \"abc\""},
        {ParticipantKeyExternal{"a\"b", ExternalType::SHOWCASE, -1}, "SHOWCASE \"a\"b\" (-1)"},
        {ParticipantKeyRurud{ParticipantIdRurud{123}}, "RURUD_USER #123"},
        {ParticipantKeyRurud{ParticipantIdRurud{123}, 2}, "RURUD_USER #123 (2)"},
        {ParticipantKeyRurud{ParticipantIdRurud{std::string{"abc"}}}, "RURUD_USER \"abc\""},
        {ParticipantKeyRurud{}, "INVALID RURUD_USER"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calls::toDescription(c.key), c.description);
    }
}

TEST(ParticipantKeyText, IdTextsAndNumericIds)
{
    struct Case {
        ParticipantKeyCommon key;
        std::string idText;
        std::optional<std::int64_t> numeric;
        std::int8_t device;
        bool valid;
    };
    const std::vector<Case> cases{
        {ParticipantKeyCommon{}, "", std::nullopt, 0, false},
        {ParticipantKeyInternal{5, IdType::USER, 3}, "5", 5, 3, true},
        {ParticipantKeyInternal{0, IdType::UNKNOWN}, "0", 0, 0, false},
        {ParticipantKeyInternal{0, IdType::GROUP}, "0", 0, 0, true},
        {ParticipantKeyInternal{3, IdType::UNKNOWN}, "3", 3, 0, true},
        {ParticipantKeyExternal{"12x", ExternalType::ANONYM}, "12x", std::nullopt, 0, true},
        {ParticipantKeyExternal{"0012", ExternalType::ANONYM, 1}, "0012", 12, 1, true},
        {ParticipantKeyExternal{"", ExternalType::ANONYM}, "", 0, 0, false},
        {ParticipantKeyExternal{"42", ExternalType::UNKNOWN}, "42", 42, 0, false},
        {ParticipantKeyExternal{"99999999999999999999", ExternalType::RURUD}, "99999999999999999999", std::nullopt, 0, true},
        {ParticipantKeyRurud{ParticipantIdRurud{77}, -2}, "77", 77, -2, true},
        {ParticipantKeyRurud{ParticipantIdRurud{std::string{"abc"}}}, "abc", std::nullopt, 0, true},
        {ParticipantKeyRurud{}, "INVALID", std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(calls::toDescription(c.key));
        EXPECT_EQ(calls::toString(c.key), c.idText);
        EXPECT_EQ(calls::toNumericId(c.key), c.numeric);
        EXPECT_EQ(calls::getDeviceIndex(c.key), c.device);
        EXPECT_EQ(calls::isValid(c.key), c.valid);
    }
}

TEST(ParticipantIdText, CommonIdentifierTextsAndValidity)
{
    EXPECT_EQ(calls::util::idVariantToString(ParticipantIdCommon{}), "INVALID");
    EXPECT_FALSE(calls::isValid(ParticipantIdCommon{}));
    EXPECT_EQ(calls::util::idVariantToString(ParticipantIdInternal{9, IdType::GROUP}), "9");
    EXPECT_EQ(calls::util::idVariantToString(ParticipantIdExternal{"ext", ExternalType::KESSA}), "ext");
    EXPECT_EQ(calls::util::idVariantToString(ParticipantIdRurud{-4}), "-4");
    EXPECT_TRUE(calls::isValid(ParticipantIdCommon{ParticipantIdExternal{"ext", ExternalType::KESSA}}));
    EXPECT_FALSE(calls::isValid(ParticipantIdCommon{ParticipantIdRurud{}}));
}

TEST(ParticipantIdRurud, KeepsHashWithValue)
{
    EXPECT_EQ(ParticipantIdRurud{}.hash(), 0u);
    EXPECT_EQ(ParticipantIdRurud{42}.hash(), 43u);
    EXPECT_EQ(ParticipantIdRurud{-1}.hash(), 0u);
    EXPECT_EQ(ParticipantIdRurud{INT64_MAX}.hash(), static_cast<std::uint64_t>(INT64_MAX) + 1);
    EXPECT_EQ(ParticipantIdRurud{std::string{"abc"}}.hash(), calls::textHash("abc") + 2);

    ParticipantIdRurud id{7};
    id.setValue(std::string{"x"});
    EXPECT_EQ(id.hash(), calls::textHash("x") + 2);
    id.setValue(std::monostate{});
    EXPECT_EQ(id.hash(), 0u);
}

TEST(ParticipantKeyConversion, ExternalKeyToThirdKind)
{
    struct Case {
        ParticipantKeyExternal external;
        ParticipantIdRurud::Value value;
        std::int8_t device;
    };
    const std::vector<Case> cases{
        {{"42", ExternalType::RURUD}, std::int64_t{42}, 0},
        {{"abc", ExternalType::ANONYM, 2}, std::string{"abc"}, 2},
        {{"", ExternalType::RURUD, 5}, std::monostate{}, 0},
        {{"123abc", ExternalType::RURUD}, std::int64_t{123}, 0},
        {{"  -5", ExternalType::RURUD}, std::int64_t{-5}, 0},
        {{"99999999999999999999", ExternalType::ORVANE}, std::string{"99999999999999999999"}, 0},
        {{"-", ExternalType::RURUD}, std::string{"-"}, 0},
    };
    for (const auto& c : cases) {
        const auto converted = calls::parseParticipantIdText(c.external);
        EXPECT_EQ(converted.value(), c.value) << c.external.id;
        EXPECT_EQ(converted.hash(), ParticipantIdRurud{c.value}.hash()) << c.external.id;
        EXPECT_EQ(converted.deviceIdx, c.device) << c.external.id;
    }
    EXPECT_EQ(calls::parseParticipantIdText({"42", ExternalType::RURUD}).hash(), 43u);
}

TEST(ParticipantKeyConversion, ClassifiesThirdKindIds)
{
    const std::vector<std::pair<ParticipantIdRurud, calls::ParticipantTypeRurud>> cases{
        {ParticipantIdRurud{}, calls::ParticipantTypeRurud::None},
        {ParticipantIdRurud{std::string{"t"}}, calls::ParticipantTypeRurud::TextId},
        {ParticipantIdRurud{1}, calls::ParticipantTypeRurud::PositiveId},
        {ParticipantIdRurud{1899999999}, calls::ParticipantTypeRurud::PositiveId},
        {ParticipantIdRurud{1900000000}, calls::ParticipantTypeRurud::None},
        {ParticipantIdRurud{1999999999}, calls::ParticipantTypeRurud::None},
        {ParticipantIdRurud{2000000000}, calls::ParticipantTypeRurud::LargePositiveId},
        {ParticipantIdRurud{-1}, calls::ParticipantTypeRurud::NegativeId},
        {ParticipantIdRurud{-999999999}, calls::ParticipantTypeRurud::NegativeId},
        {ParticipantIdRurud{-1000000000}, calls::ParticipantTypeRurud::None},
        {ParticipantIdRurud{-1890000001}, calls::ParticipantTypeRurud::ReservedNegativeId},
        {ParticipantIdRurud{-1899999999}, calls::ParticipantTypeRurud::ReservedNegativeId},
        {ParticipantIdRurud{-1900000000}, calls::ParticipantTypeRurud::None},
        {ParticipantIdRurud{0}, calls::ParticipantTypeRurud::None},
    };
    for (const auto& [id, type] : cases) {
        EXPECT_EQ(calls::getParticipantType(id), type) << calls::toString(id);
    }
}

TEST(ParticipantKeyEquality, DeviceMattersExceptForSameParticipant)
{
    const ParticipantKeyCommon onFirst = ParticipantKeyInternal{5, IdType::USER, 1};
    const ParticipantKeyCommon onSecond = ParticipantKeyInternal{5, IdType::USER, 2};
    EXPECT_NE(onFirst, onSecond);
    EXPECT_NE(std::hash<ParticipantKeyCommon>{}(onFirst), std::hash<ParticipantKeyCommon>{}(onSecond));
    EXPECT_TRUE(calls::isSameParticipant(onFirst, onSecond));

    struct Case {
        ParticipantKeyCommon a;
        ParticipantKeyCommon b;
        bool same;
    };
    const std::vector<Case> cases{
        {ParticipantKeyCommon{}, ParticipantKeyCommon{}, true},
        {ParticipantKeyCommon{}, ParticipantKeyInternal{}, false},
        {ParticipantKeyInternal{5, IdType::USER}, ParticipantKeyInternal{5, IdType::GROUP}, false},
        {ParticipantKeyExternal{"a", ExternalType::ANONYM, 1}, ParticipantKeyExternal{"a", ExternalType::ANONYM, 3}, true},
        {ParticipantKeyExternal{"a", ExternalType::ANONYM}, ParticipantKeyExternal{"a", ExternalType::KESSA}, false},
        {ParticipantKeyRurud{ParticipantIdRurud{std::string{"x"}}, 1},
         ParticipantKeyRurud{ParticipantIdRurud{std::string{"x"}}, 2}, true},
        {ParticipantKeyRurud{ParticipantIdRurud{1}}, ParticipantKeyRurud{ParticipantIdRurud{std::string{"1"}}}, false},
        {ParticipantKeyRurud{}, ParticipantKeyRurud{ParticipantIdRurud{}, 4}, true},
        {ParticipantKeyInternal{1, IdType::USER}, ParticipantKeyRurud{ParticipantIdRurud{1}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calls::isSameParticipant(c.a, c.b), c.same) << calls::toDescription(c.a) << " / " << calls::toDescription(c.b);
    }
}

TEST(ParticipantKeyHash, FollowsTheFormulas)
{
    const auto hashOf = [](const ParticipantKeyCommon& key) { return std::hash<ParticipantKeyCommon>{}(key); };
    EXPECT_EQ(hashOf(ParticipantKeyCommon{}), 0u);
    EXPECT_EQ(hashOf(ParticipantKeyInternal{123, IdType::USER, 2}), 123u ^ (2u << 28) ^ (2u << 20));
    // Negative device indexes are sign-extended before the shift.
    EXPECT_EQ(hashOf(ParticipantKeyInternal{1, IdType::GROUP, -1}), 1u ^ (1u << 28) ^ (~std::uint64_t{0} << 20));
    EXPECT_EQ(hashOf(ParticipantKeyExternal{"abc", ExternalType::ANONYM, 1}), calls::textHash("abc") ^ (2u << 28) ^ (1u << 20));
    EXPECT_EQ(hashOf(ParticipantKeyRurud{ParticipantIdRurud{9}, 3}), 10u ^ (3u << 20));
    EXPECT_EQ(std::hash<ParticipantIdCommon>{}(ParticipantIdInternal{123, IdType::USER}), 123u ^ (2u << 28));
    EXPECT_EQ(std::hash<ParticipantIdCommon>{}(ParticipantIdCommon{}), 0u);
    EXPECT_EQ(std::hash<ParticipantKeyInternal>{}(ParticipantKeyInternal{123, IdType::USER, 2}),
              hashOf(ParticipantKeyInternal{123, IdType::USER, 2}));
}

TEST(ParticipantKeyHash, EqualKeysHashEqual)
{
    const std::string longText(64, 'z');
    expectHashAgreesWithEquality<ParticipantKeyCommon>({
        ParticipantKeyCommon{},
        ParticipantKeyCommon{},
        ParticipantKeyInternal{5, IdType::USER},
        ParticipantKeyInternal{5, IdType::USER},
        ParticipantKeyInternal{5, IdType::USER, 1},
        ParticipantKeyInternal{5, IdType::GROUP},
        ParticipantKeyInternal{0, IdType::UNKNOWN},
        ParticipantKeyExternal{"5", ExternalType::ANONYM},
        ParticipantKeyExternal{"5", ExternalType::ANONYM},
        ParticipantKeyExternal{longText, ExternalType::RURUD, -1},
        ParticipantKeyExternal{longText, ExternalType::RURUD, -1},
        ParticipantKeyRurud{ParticipantIdRurud{5}},
        ParticipantKeyRurud{ParticipantIdRurud{5}},
        ParticipantKeyRurud{ParticipantIdRurud{std::string{"5"}}},
        ParticipantKeyRurud{ParticipantIdRurud{std::string{"5"}}, 2},
        ParticipantKeyRurud{},
        ParticipantKeyRurud{},
    });
    expectHashAgreesWithEquality<ParticipantIdCommon>({
        ParticipantIdCommon{},
        ParticipantIdInternal{1, IdType::USER},
        ParticipantIdInternal{1, IdType::USER},
        ParticipantIdExternal{"q", ExternalType::KESSA},
        ParticipantIdExternal{"q", ExternalType::KESSA},
        ParticipantIdRurud{std::string{"q"}},
        ParticipantIdRurud{std::string{"q"}},
        ParticipantIdRurud{},
    });
    expectHashAgreesWithEquality<ParticipantKeyInternal>(
        {{1, IdType::USER, 1}, {1, IdType::USER, 1}, {1, IdType::USER, 2}, {2, IdType::USER, 1}});
}

TEST(ParticipantIdOrdering, RunsDescendingByTypeThenId)
{
    const std::set<ParticipantIdInternal> ordered{
        {1, IdType::USER}, {3, IdType::USER}, {2, IdType::GROUP}, {9, IdType::GROUP}, {0, IdType::UNKNOWN}};
    const std::vector<ParticipantIdInternal> expected{
        {3, IdType::USER}, {1, IdType::USER}, {9, IdType::GROUP}, {2, IdType::GROUP}, {0, IdType::UNKNOWN}};
    EXPECT_EQ(std::vector<ParticipantIdInternal>(ordered.begin(), ordered.end()), expected);
}

TEST(ParticipantTypeTexts, EnumeratorNames)
{
    EXPECT_EQ(calls::signaling::toString(IdType::GROUP), "GROUP");
    EXPECT_EQ(calls::signaling::toString(static_cast<IdType>(3)), "");
    EXPECT_EQ(calls::signaling::toString(ExternalType::SHOWCASE), "SHOWCASE");
    EXPECT_EQ(calls::signaling::toString(static_cast<ExternalType>(-1)), "");
}

} // namespace
