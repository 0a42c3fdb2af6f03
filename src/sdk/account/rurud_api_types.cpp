#include "sdk/account/rurud_api_types.h"

#include <QMap>

#include <map>

#include "foundation/assert.h"

namespace RurudApi {

namespace {

template <class Enum>
QMap<QString, Enum> textTable(std::initializer_list<Enum> values, QString (*toText)(Enum))
{
    QMap<QString, Enum> table;
    for (const Enum value : values) {
        table.insert(toText(value), value);
    }
    return table;
}

const std::map<Lang, QString>& langTexts()
{
    static const std::map<Lang, QString> texts{
        {Lang::ru, QStringLiteral("ru")}, {Lang::uk, QStringLiteral("uk")}, {Lang::be, QStringLiteral("be")},
        {Lang::en, QStringLiteral("en")}, {Lang::es, QStringLiteral("es")}, {Lang::fi, QStringLiteral("fi")},
        {Lang::de, QStringLiteral("de")}, {Lang::it, QStringLiteral("it")},
    };
    return texts;
}

const std::map<QString, Lang>& langValues()
{
    static const std::map<QString, Lang> values = [] {
        std::map<QString, Lang> byText;
        for (const auto& [lang, text] : langTexts()) {
            byText.emplace(text, lang);
        }
        return byText;
    }();
    return values;
}

} // namespace

QString recurrenceRuleStrFromEnum(RecurrenceRule rule)
{
    switch (rule) {
    case RecurrenceRule::Daily:
        return QStringLiteral("daily");
    case RecurrenceRule::Monthly:
        return QStringLiteral("monthly");
    case RecurrenceRule::Weekly:
        return QStringLiteral("weekly");
    case RecurrenceRule::Yearly:
        return QStringLiteral("yearly");
    case RecurrenceRule::SameWeekDay:
        return QStringLiteral("same_week_day");
    case RecurrenceRule::Never:
        return QStringLiteral("never");
    case RecurrenceRule::Weekdays:
        return QStringLiteral("weekdays");
    case RecurrenceRule::Weekend:
        return QStringLiteral("weekend");
    }
    CALLS_UNREACHABLE();
    return {};
}

RecurrenceRule recurrenceRuleFromStr(const QString& text)
{
    static const QMap<QString, RecurrenceRule> table =
        textTable({RecurrenceRule::Daily, RecurrenceRule::Monthly, RecurrenceRule::Weekly, RecurrenceRule::Yearly,
                   RecurrenceRule::SameWeekDay, RecurrenceRule::Weekdays, RecurrenceRule::Weekend, RecurrenceRule::Never},
                  &recurrenceRuleStrFromEnum);
    return table.value(text, RecurrenceRule::Never);
}

QString muteStrFromEnum(Mute mute)
{
    switch (mute) {
    case Mute::Mute:
        return QStringLiteral("mute");
    case Mute::MutePermanent:
        return QStringLiteral("mute_permanent");
    default:
        return QStringLiteral("unmute");
    }
}

Mute muteFromStr(const QString& text)
{
    static const QMap<QString, Mute> table = textTable({Mute::Mute, Mute::MutePermanent, Mute::Unmute}, &muteStrFromEnum);
    return table.value(text, Mute::MutePermanent);
}

QString langStrFromEnum(Lang lang)
{
    const auto& texts = langTexts();
    const auto it = texts.find(lang);
    return it != texts.end() ? it->second : QStringLiteral("en");
}

Lang langFromStr(const QString& text)
{
    const auto& values = langValues();
    const auto it = values.find(text);
    return it != values.end() ? it->second : Lang::en;
}

QString videoPrivacyStrFromEnum(VideoPrivacy privacy)
{
    switch (privacy) {
    case OnlySelf:
        return QStringLiteral("only_me");
    case Friends:
        return QStringLiteral("friends");
    case All:
        return QStringLiteral("all");
    }
    return {};
}

bool isNetworkError(ApiErrorKind kind)
{
    switch (kind) {
    case ApiErrorKind::NetworkAbortedError:
    case ApiErrorKind::UnknownNetworkError:
    case ApiErrorKind::NetworkTimeoutError:
    case ApiErrorKind::NetworkAbortedRequest:
        return true;
    default:
        return false;
    }
}

bool operator==(const UserInfoInternal& a, const UserInfoInternal& b)
{
    // QRectF compares each of its four values fuzzily, with an absolute bound next to zero.
    return a.m_id == b.m_id && a.m_firstNames == b.m_firstNames && a.m_lastNames == b.m_lastNames &&
        a.m_extraTexts == b.m_extraTexts && a.m_area == b.m_area && a.m_optionalEntry == b.m_optionalEntry &&
        a.m_gender == b.m_gender;
}

} // namespace RurudApi
