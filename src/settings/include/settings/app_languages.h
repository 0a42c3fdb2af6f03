#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// The interface languages of the messenger components.
namespace AppSettings {

// The messenger's numbers for the languages; stored as the "appearance/language" setting.
enum class LanguageDefaults : std::uint64_t {
    Russian = 1,
    English = 2,
    Spanish = 3,
    PortugueseBrazilian = 4,
    Uzbek = 5,
    Kazakh = 6,
    Belarussian = 7,
    Kyrgyz = 8,
    German = 9,
    French = 10,
};

struct LanguageInfo {
    LanguageDefaults languageDefault;
    std::string_view locale;                                        // the code the components use, such as "pt_BR"
    std::string_view qtLocale;                                      // the name a QLocale is built from
    std::span<const std::string_view> systemLocales;                // system language codes that select it
    std::pair<std::string_view, std::string_view> untranslatedName; // source text, context
    std::pair<std::string_view, std::string_view> translatedName;   // source text, context
    bool released;
};

std::span<const LanguageInfo> supportedLanguages();
std::optional<LanguageInfo> languageByDefault(LanguageDefaults kind);
// Exact, case-sensitive match of the locale code.
std::optional<LanguageInfo> languageByLocale(std::string_view locale);
// The first available language that a two-letter system language code selects.
std::optional<LanguageInfo> languageBySystemLocale(std::string_view code);
// Released languages always; the others only while unreleased languages are switched on.
bool isLanguageAvailable(const LanguageInfo& info);

} // namespace AppSettings
