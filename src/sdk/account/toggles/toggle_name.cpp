#include "sdk/account/toggle_name.h"

#include <QHash>

#include <array>
#include <string_view>

namespace account {

namespace {

constexpr std::array<const char*, kToggleNameCount + 1> kTexts = {"UNKNOWN",
#define RUDIV_ACCOUNT_TOGGLE_TEXT(text, value) #text,
                                                                  RUDIV_ACCOUNT_TOGGLE_NAMES(RUDIV_ACCOUNT_TOGGLE_TEXT)
#undef RUDIV_ACCOUNT_TOGGLE_TEXT
};

// The texts sit at the index of their value; this fails to compile when the list has a gap.
#define RUDIV_ACCOUNT_TOGGLE_CHECK(text, value)                                                                                  \
    static_assert(std::string_view(kTexts[value]) == #text, "toggle texts out of order");
RUDIV_ACCOUNT_TOGGLE_NAMES(RUDIV_ACCOUNT_TOGGLE_CHECK)
#undef RUDIV_ACCOUNT_TOGGLE_CHECK

const QHash<QString, ToggleName>& namesByText()
{
    static const QHash<QString, ToggleName> table = [] {
        QHash<QString, ToggleName> result;
        result.reserve(kToggleNameCount);
        for (std::int32_t value = 1; value <= kToggleNameCount; ++value) {
            result.insert(QString::fromLatin1(kTexts[value]), static_cast<ToggleName>(value));
        }
        return result;
    }();
    return table;
}

} // namespace

QString toggleNameToString(ToggleName name)
{
    const auto value = static_cast<std::int32_t>(name);
    if (value < 1 || value > kToggleNameCount) {
        return QString::fromLatin1(kTexts[0]);
    }
    return QString::fromLatin1(kTexts[value]);
}

ToggleName toggleNameFromString(const QString& text) { return namesByText().value(text, ToggleName::UNKNOWN); }

} // namespace account
