#include "settings/app_languages.h"

#include <QtGlobal>

#include <algorithm>
#include <array>

#include "settings/config.h"

namespace AppSettings {

namespace {

constexpr std::string_view kUntranslated = "no translatable";
constexpr std::string_view kTranslated = "translatable";

constexpr std::array<std::string_view, 1> kRu{"ru"};
constexpr std::array<std::string_view, 1> kEn{"en"};
constexpr std::array<std::string_view, 1> kBe{"be"};
constexpr std::array<std::string_view, 1> kDe{"de"};
constexpr std::array<std::string_view, 1> kEs{"es"};
constexpr std::array<std::string_view, 1> kFr{"fr"};
constexpr std::array<std::string_view, 1> kKk{"kk"};
constexpr std::array<std::string_view, 1> kKy{"ky"};
constexpr std::array<std::string_view, 1> kPt{"pt"};
constexpr std::array<std::string_view, 1> kUz{"uz"};

// The translated names are marked for the translation catalogues under their context.
constexpr std::array<LanguageInfo, 10> kLanguages{{
    {LanguageDefaults::Russian,
     "ru",
     "ru_RU",
     kRu,
     {"Russian", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "Russian"), kTranslated},
     true},
    {LanguageDefaults::English,
     "en",
     "en_US",
     kEn,
     {"English", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "English"), kTranslated},
     true},
    {LanguageDefaults::Belarussian,
     "be",
     "be_BY",
     kBe,
     {"Belarussian", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "Belarussian"), kTranslated},
     false},
    {LanguageDefaults::German,
     "de",
     "de_DE",
     kDe,
     {"German", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "German"), kTranslated},
     false},
    {LanguageDefaults::Spanish,
     "es",
     "es_ES",
     kEs,
     {"Spanish", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "Spanish"), kTranslated},
     true},
    {LanguageDefaults::French,
     "fr",
     "fr_FR",
     kFr,
     {"French", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "French"), kTranslated},
     true},
    {LanguageDefaults::Kazakh,
     "kk",
     "kk_KZ",
     kKk,
     {"Kazakh", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "Kazakh"), kTranslated},
     false},
    {LanguageDefaults::Kyrgyz,
     "ky",
     "ky_KG",
     kKy,
     {"Kyrgyz", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "Kyrgyz"), kTranslated},
     false},
    {LanguageDefaults::PortugueseBrazilian,
     "pt_BR",
     "pt_BR",
     kPt,
     {"Portuguese (Brazilian)", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "Portuguese (Brazilian)"), kTranslated},
     true},
    {LanguageDefaults::Uzbek,
     "uz",
     "uz_UZ",
     kUz,
     {"Uzbek", kUntranslated},
     {QT_TRANSLATE_NOOP("translatable", "Uzbek"), kTranslated},
     true},
}};

template <typename Predicate>
std::optional<LanguageInfo> findLanguage(Predicate predicate)
{
    const auto iter = std::find_if(kLanguages.begin(), kLanguages.end(), predicate);
    return iter == kLanguages.end() ? std::nullopt : std::optional<LanguageInfo>(*iter);
}

} // namespace

std::span<const LanguageInfo> supportedLanguages() { return kLanguages; }

std::optional<LanguageInfo> languageByDefault(LanguageDefaults kind)
{
    return findLanguage([kind](const LanguageInfo& info) { return info.languageDefault == kind; });
}

std::optional<LanguageInfo> languageByLocale(std::string_view locale)
{
    return findLanguage([locale](const LanguageInfo& info) { return info.locale == locale; });
}

std::optional<LanguageInfo> languageBySystemLocale(std::string_view code)
{
    return findLanguage([code](const LanguageInfo& info) {
        return isLanguageAvailable(info) &&
            std::find(info.systemLocales.begin(), info.systemLocales.end(), code) != info.systemLocales.end();
    });
}

bool isLanguageAvailable(const LanguageInfo& info) { return info.released || Config::isUnreleasedLanguagesEnabled(); }

} // namespace AppSettings
