#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QString>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <unordered_map>

#include "sdk/account/rurud_api_types.h"

namespace {

using namespace RurudApi;

TEST(RurudApiTextsTest, RecurrenceRulesRoundTripAndUnknownTextsGiveNever)
{
    const std::pair<RecurrenceRule, const char*> table[] = {
        {RecurrenceRule::Daily, "daily"},
        {RecurrenceRule::Monthly, "monthly"},
        {RecurrenceRule::Weekly, "weekly"},
        {RecurrenceRule::Yearly, "yearly"},
        {RecurrenceRule::SameWeekDay, "same_week_day"},
        {RecurrenceRule::Never, "never"},
        {RecurrenceRule::Weekdays, "weekdays"},
        {RecurrenceRule::Weekend, "weekend"},
    };
    for (const auto& [rule, text] : table) {
        EXPECT_EQ(recurrenceRuleStrFromEnum(rule), text);
        EXPECT_EQ(recurrenceRuleFromStr(text), rule) << text;
    }
    for (const char* text : {"Daily", "MONTHLY", "", "same-week-day"}) {
        EXPECT_EQ(recurrenceRuleFromStr(text), RecurrenceRule::Never) << text;
    }
}

TEST(RurudApiTextsTest, ARecurrenceRuleOutsideTheEnumerationIsReported)
{
    std::ostringstream log;
    auto logger = std::make_shared<spdlog::logger>("recurrence", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    const QString text = recurrenceRuleStrFromEnum(static_cast<RecurrenceRule>(8));
    spdlog::set_default_logger(previous);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_NE(log.str().find("CALLS_UNREACHABLE was reached"), std::string::npos) << log.str();
}

TEST(RurudApiTextsTest, MuteModesRoundTripAndUnknownTextsGiveMutePermanent)
{
    const std::pair<Mute, const char*> table[] = {
        {Mute::Mute, "mute"}, {Mute::MutePermanent, "mute_permanent"}, {Mute::Unmute, "unmute"}};
    for (const auto& [mute, text] : table) {
        EXPECT_EQ(muteStrFromEnum(mute), text);
        EXPECT_EQ(muteFromStr(text), mute) << text;
    }
    EXPECT_EQ(muteFromStr("Mute"), Mute::MutePermanent);
    EXPECT_EQ(muteFromStr(""), Mute::MutePermanent);
    EXPECT_EQ(muteStrFromEnum(static_cast<Mute>(7)), "unmute");
}

TEST(RurudApiTextsTest, LanguagesAreTheirEnumeratorNamesAndDefaultToEnglish)
{
    const QMetaEnum names = QMetaEnum::fromType<Lang>();
    ASSERT_EQ(names.keyCount(), 8);
    for (int i = 0; i < names.keyCount(); ++i) {
        const auto lang = static_cast<Lang>(names.value(i));
        EXPECT_EQ(langStrFromEnum(lang), names.key(i));
        EXPECT_EQ(langFromStr(names.key(i)), lang) << names.key(i);
    }
    EXPECT_EQ(langStrFromEnum(Lang::uk), "uk");
    EXPECT_EQ(langFromStr("EN"), Lang::en);
    EXPECT_EQ(langFromStr("pt"), Lang::en);
    EXPECT_EQ(langStrFromEnum(static_cast<Lang>(8)), "en");
}

TEST(RurudApiTextsTest, VideoPrivacyTexts)
{
    EXPECT_EQ(videoPrivacyStrFromEnum(OnlySelf), "only_me");
    EXPECT_EQ(videoPrivacyStrFromEnum(Friends), "friends");
    EXPECT_EQ(videoPrivacyStrFromEnum(All), "all");
    EXPECT_TRUE(videoPrivacyStrFromEnum(static_cast<VideoPrivacy>(3)).isNull());
}

TEST(RurudApiTextsTest, OnlyTheFourNetworkKindsAreNetworkErrors)
{
    const QMetaEnum kinds = QMetaEnum::fromType<ApiErrorKind>();
    ASSERT_EQ(kinds.keyCount(), 34);
    for (int i = 0; i < kinds.keyCount(); ++i) {
        EXPECT_EQ(kinds.value(i), i) << "values run without gaps";
        const auto kind = static_cast<ApiErrorKind>(kinds.value(i));
        const bool network = kind == ApiErrorKind::NetworkAbortedError || kind == ApiErrorKind::UnknownNetworkError ||
            kind == ApiErrorKind::NetworkTimeoutError || kind == ApiErrorKind::NetworkAbortedRequest;
        EXPECT_EQ(isNetworkError(kind), network) << kinds.key(i);
    }
    EXPECT_STREQ(kinds.valueToKey(33), "InvalidSecret");
    EXPECT_STREQ(kinds.valueToKey(20), "CaptchaNeeded");
}

TEST(UserInfoInternalTest, DefaultsAndFlagsTakeNoPart)
{
    const UserInfoInternal info;
    EXPECT_EQ(info.m_id, 0);
    EXPECT_EQ(info.m_area, QRectF(0, 0, 100, 100));
    EXPECT_FALSE(info.m_optionalEntry);
    EXPECT_EQ(info.m_gender, 0);

    UserInfoInternal flagged = info;
    flagged.m_flagA = true;
    flagged.m_flagB = true;
    EXPECT_EQ(info, flagged);
}

TEST(UserInfoInternalTest, TheAreaComparesFuzzily)
{
    struct Case {
        QRectF area;
        bool equal;
    };
    const Case cases[] = {
        {QRectF(0, 0, 100 + 1e-13, 100), true}, {QRectF(1e-13, 0, 100, 100), true}, {QRectF(1e-11, 0, 100, 100), false},
        {QRectF(0, 0, 100 + 1e-9, 100), false}, {QRectF(0, 0, 100, 0), false},
    };
    for (const Case& c : cases) {
        UserInfoInternal other;
        other.m_area = c.area;
        EXPECT_EQ(UserInfoInternal() == other, c.equal) << c.area.x() << " " << c.area.width();
    }
}

TEST(UserInfoInternalTest, EveryOtherFieldMakesUsersDiffer)
{
    const UserInfoInternal base;
    auto changed = [&](auto change) {
        UserInfoInternal other = base;
        change(other);
        return other;
    };
    EXPECT_NE(base, changed([](UserInfoInternal& u) { u.m_id = 1; }));
    EXPECT_NE(base, changed([](UserInfoInternal& u) { u.m_firstNames[account::NameCase::Nominative] = "A"; }));
    EXPECT_NE(base, changed([](UserInfoInternal& u) { u.m_lastNames[account::NameCase::Nominative] = "B"; }));
    EXPECT_NE(base, changed([](UserInfoInternal& u) { u.m_extraTexts[1] = "x"; }));
    EXPECT_NE(base, changed([](UserInfoInternal& u) { u.m_optionalEntry = UserTextEntry{}; }));
    EXPECT_NE(base, changed([](UserInfoInternal& u) { u.m_gender = 2; }));

    UserInfoInternal withEntry = changed([](UserInfoInternal& u) { u.m_optionalEntry = UserTextEntry{"t", 1, 2}; });
    EXPECT_EQ(withEntry, changed([](UserInfoInternal& u) { u.m_optionalEntry = UserTextEntry{"t", 1, 2}; }));
    EXPECT_NE(withEntry, changed([](UserInfoInternal& u) { u.m_optionalEntry = UserTextEntry{"t", 1, 3}; }));
    EXPECT_NE(withEntry, changed([](UserInfoInternal& u) { u.m_optionalEntry = UserTextEntry{"u", 1, 2}; }));
}

TEST(RurudApiRecordsTest, VideoSearchParamsCompareAllFields)
{
    const VideoSearchParams base{1, 2, 3, true, false, true};
    EXPECT_EQ(base, (VideoSearchParams{1, 2, 3, true, false, true}));
    EXPECT_NE(base, (VideoSearchParams{1, 2, 3, true, false, false}));
    EXPECT_NE(base, (VideoSearchParams{1, 2, 4, true, false, true}));
}

TEST(RurudApiRecordsTest, VideoUrlKeysHashBothValuesSignExtended)
{
    const VideoUrlKeyHash hash;
    EXPECT_EQ(hash({3, 2}), 3u ^ (2u << 16));
    EXPECT_EQ(hash({-1, 0}), static_cast<std::size_t>(-1));
    EXPECT_EQ(hash({0, -1}), static_cast<std::size_t>(-1) << 16);
    std::unordered_map<VideoUrlKey, QString, VideoUrlKeyHash> urls{{{1, 2}, "a"}, {{2, 1}, "b"}};
    EXPECT_EQ(urls.at({2, 1}), "b");
}

TEST(RurudApiRecordsTest, EditedNamesHashTheirKeysWithSeedZero)
{
    UserEditedNames names;
    names.m_userId = account::EntityId("5", account::EntityKind::User);
    names.m_names.emplace("self", "Me");
    EXPECT_EQ(names.m_names.hash_function()(QStringLiteral("self")), qHash(QStringLiteral("self"), 0));
    const UserEditedNamesV all{names};
    EXPECT_EQ(all.front().m_names.at("self"), "Me");
}

} // namespace
