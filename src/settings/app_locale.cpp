#include "settings/app_locale.h"

#include <mutex>
#include <set>
#include <variant>

#include "desktop/system_info.h"
#include "foundation/platform_helpers.h"
#include "settings/app_languages.h"
#include "settings/config.h"
#include "settings_log.h"

namespace AppLocale {

namespace {

constexpr std::string_view kCategory = "AppLocaleProvider";

const std::set<std::string, std::less<>>& localesReplacedWithRu()
{
    static const std::set<std::string, std::less<>> codes = [] {
        const std::vector<std::string> list = Config::getLocaleReplacesWithRu();
        return std::set<std::string, std::less<>>(list.begin(), list.end());
    }();
    return codes;
}

} // namespace

Provider::Provider(SettingsReaderPtr reader, SettingsWriterPtr writer, std::function<std::string()> systemLanguage)
    : m_reader(std::move(reader))
    , m_writer(std::move(writer))
    , m_locale(std::make_shared<std::string>())
    , m_systemLanguage(systemLanguage ? std::move(systemLanguage) : std::function<std::string()>(&Utilities::getSystemLanguage))
{
}

void Provider::init()
{
    if (Utilities::AppEnvironment::isAutotestLaunched()) {
        SETTINGS_LOG(Logger::Severity::Info, kCategory, "Autotoest launched. Use ru locale!");
        makeCurrent("ru");
        return;
    }
    const std::optional<AppSettings::SettingValue> stored = m_reader->settingValue(AppSettings::AppSettingId::Language);
    if (stored) {
        if (const auto* number = std::get_if<std::uint64_t>(&*stored)) {
            const auto language = AppSettings::languageByDefault(static_cast<AppSettings::LanguageDefaults>(*number));
            if (language && AppSettings::isLanguageAvailable(*language)) {
                makeCurrent(language->locale);
                return;
            }
        }
    }
    SETTINGS_LOG(Logger::Severity::Info, kCategory, "no language setting. use system locale");
    makeCurrent(readSystemLocale());
}

std::string Provider::readSystemLocale() const
{
    const std::string code = m_systemLanguage();
    SETTINGS_LOG(Logger::Severity::Info, "AppLocaleReader", "system locale is '{}'", code);
    if (const auto language = AppSettings::languageBySystemLocale(code)) {
        return std::string(language->locale);
    }
    return localesReplacedWithRu().contains(code) ? "ru" : "en";
}

void Provider::makeCurrent(std::string_view locale)
{
    std::unique_lock lock(m_localeMutex);
    if (m_locale.use_count() == 1) {
        m_locale->assign(locale);
    } else {
        // A reader still holds the old text: it keeps its unchanged copy.
        m_locale = std::make_shared<std::string>(locale);
    }
}

std::string Provider::getAppLocale() const
{
    std::shared_ptr<std::string> current;
    {
        std::shared_lock lock(m_localeMutex);
        current = m_locale;
    }
    return *current;
}

void Provider::setAppLocale(std::string_view locale)
{
    const auto language = AppSettings::languageByLocale(locale);
    if (!language || !AppSettings::isLanguageAvailable(*language)) {
        SETTINGS_LOG(Logger::Severity::Error, kCategory, "invalid language name = '{}'", locale);
        return;
    }
    makeCurrent(locale);
    m_writer->set(AppSettings::AppSettingId::Language,
                  AppSettings::SettingValue(static_cast<std::uint64_t>(language->languageDefault)));
    m_observers.visitObservers([locale](const std::shared_ptr<IObserver>& observer) { observer->onAppLocale(locale); });
}

void Provider::addObserver(std::weak_ptr<IObserver> observer)
{
    const std::shared_ptr<IObserver> alive = observer.lock();
    if (!alive) {
        return;
    }
    alive->onAppLocale(getAppLocale());
    m_observers.attach(std::move(observer));
}

void Provider::removeObserver(std::weak_ptr<IObserver> observer) { m_observers.detach(std::move(observer)); }

std::shared_ptr<IProvider> createProvider(SettingsReaderPtr reader, SettingsWriterPtr writer)
{
    auto provider = std::make_shared<Provider>(std::move(reader), std::move(writer));
    provider->init();
    return provider;
}

} // namespace AppLocale
