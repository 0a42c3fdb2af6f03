#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "fake_settings_storage.h"
#include "foundation/check_exception.h"
#include "platform/logger_records.h"
#include "settings/app_languages.h"
#include "settings/app_locale.h"
#include "settings/config.h"

namespace {

using AppSettings::AppSettingId::Language;
using CoreTypes::Settings::SettingValue;

class RecordingLocaleObserver : public AppLocale::IObserver {
public:
    void onAppLocale(std::string_view locale) override
    {
        locales.emplace_back(locale);
        if (throwOnCall) {
            throw std::runtime_error("observer failed");
        }
    }
    std::vector<std::string> locales;
    bool throwOnCall = false;
};

class AppLocaleTest : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("ACCESSIBILITY"); }
    void TearDown() override
    {
        ::unsetenv("ACCESSIBILITY");
        Config::setUnreleasedLanguagesEnabled(false);
    }

    std::shared_ptr<AppLocale::Provider> makeProvider(std::string systemLanguage)
    {
        auto provider =
            std::make_shared<AppLocale::Provider>(m_settings, m_settings, [systemLanguage] { return systemLanguage; });
        provider->init();
        return provider;
    }

    std::vector<std::string> messages(const char* category) const
    {
        std::vector<std::string> result;
        for (const auto& record : m_logs.withCategory(category)) {
            result.push_back(record.message);
        }
        return result;
    }

    std::shared_ptr<FakeSettingsStorage> m_storage = std::make_shared<FakeSettingsStorage>();
    std::shared_ptr<AppSettings::SettingsProvider> m_settings = AppSettings::SettingsProvider::create(m_storage);
    Logger::ScopedRecordCapture m_logs;
};

TEST_F(AppLocaleTest, TheStoredLanguageIsTakenWhenItIsAvailable)
{
    m_settings->set(Language, std::uint64_t{3});
    EXPECT_EQ(makeProvider("de")->getAppLocale(), "es");
    EXPECT_TRUE(messages("AppLocaleProvider").empty());
}

struct StartCase {
    const char* name;
    std::optional<SettingValue> stored;
    const char* systemLanguage;
    bool unreleased;
    const char* expected;
};

class AppLocaleStartTest : public AppLocaleTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(AppLocaleStartTest, StartsFromTheStoredOrTheSystemLanguage)
{
    const StartCase& param = GetParam();
    Config::setUnreleasedLanguagesEnabled(param.unreleased);
    if (param.stored) {
        m_settings->set(Language, *param.stored);
    }
    EXPECT_EQ(makeProvider(param.systemLanguage)->getAppLocale(), param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppLocaleStartTest,
    ::testing::Values(StartCase{"DefaultZeroUsesSystem", SettingValue(std::uint64_t{0}), "fr", false, "fr"},
                      StartCase{"UnreleasedStoredUsesSystem", SettingValue(std::uint64_t{7}), "en", false, "en"},
                      StartCase{"UnreleasedStoredWhenOn", SettingValue(std::uint64_t{7}), "en", true, "be"},
                      StartCase{"SignedAlternativeUsesSystem", SettingValue(std::int64_t{1}), "es", false, "es"},
                      StartCase{"UnknownNumberUsesSystem", SettingValue(std::uint64_t{99}), "uz", false, "uz"},
                      StartCase{"SystemPortuguese", std::nullopt, "pt", false, "pt_BR"},
                      StartCase{"SystemUnreleasedReplacedWithRu", std::nullopt, "kk", false, "ru"},
                      StartCase{"SystemUnreleasedWhenOn", std::nullopt, "kk", true, "kk"},
                      StartCase{"SystemUkrainianReplacedWithRu", std::nullopt, "uk", false, "ru"},
                      StartCase{"SystemOtherFallsBackToEnglish", std::nullopt, "ja", false, "en"},
                      StartCase{"SystemCLocale", std::nullopt, "C", false, "en"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(AppLocaleTest, TheSystemPathIsLogged)
{
    makeProvider("pt");
    EXPECT_EQ(messages("AppLocaleProvider"), std::vector<std::string>{"no language setting. use system locale"});
    EXPECT_EQ(messages("AppLocaleReader"), std::vector<std::string>{"system locale is 'pt'"});
}

TEST_F(AppLocaleTest, AutotestsUseRussianAndLeaveTheSettingAlone)
{
    ::setenv("ACCESSIBILITY", "AUTOTEST", 1);
    m_settings->set(Language, std::uint64_t{2});
    m_storage->asyncWrites.clear();
    EXPECT_EQ(makeProvider("en")->getAppLocale(), "ru");
    EXPECT_EQ(messages("AppLocaleProvider"), std::vector<std::string>{"Autotoest launched. Use ru locale!"});
    EXPECT_TRUE(m_storage->asyncWrites.empty());
}

TEST_F(AppLocaleTest, SettingAKnownLocaleStoresItsNumberAndTellsObservers)
{
    const auto provider = makeProvider("en");
    auto observer = std::make_shared<RecordingLocaleObserver>();
    provider->addObserver(observer);
    provider->addObserver(observer);
    EXPECT_EQ(observer->locales, (std::vector<std::string>{"en", "en"}));
    observer->locales.clear();

    provider->setAppLocale("es");
    EXPECT_EQ(provider->getAppLocale(), "es");
    EXPECT_EQ(m_settings->settingValue(Language), SettingValue(std::uint64_t{3}));
    EXPECT_EQ(m_storage->asyncWrites.back(), std::make_pair(std::string("appearance/language"), SettingValue(std::uint64_t{3})));
    EXPECT_EQ(observer->locales, std::vector<std::string>{"es"});

    provider->setAppLocale("es");
    EXPECT_EQ(observer->locales.size(), 2u);
}

TEST_F(AppLocaleTest, UnknownOrUnavailableLocalesAreRefused)
{
    const auto provider = makeProvider("en");
    auto observer = std::make_shared<RecordingLocaleObserver>();
    provider->addObserver(observer);
    m_storage->asyncWrites.clear();
    m_logs.clear();

    for (const char* code : {"pt", "RU", "", "de"}) {
        provider->setAppLocale(code);
    }
    EXPECT_EQ(provider->getAppLocale(), "en");
    EXPECT_TRUE(m_storage->asyncWrites.empty());
    EXPECT_EQ(observer->locales.size(), 1u);
    EXPECT_EQ(messages("AppLocaleProvider"),
              (std::vector<std::string>{"invalid language name = 'pt'", "invalid language name = 'RU'",
                                        "invalid language name = ''", "invalid language name = 'de'"}));
    for (const auto& record : m_logs.withCategory("AppLocaleProvider")) {
        EXPECT_EQ(record.severity, Logger::Severity::Error);
    }

    Config::setUnreleasedLanguagesEnabled(true);
    provider->setAppLocale("de");
    EXPECT_EQ(provider->getAppLocale(), "de");
}

TEST_F(AppLocaleTest, ObserversWhoseOwnerIsGoneAreNotCalled)
{
    const auto provider = makeProvider("en");
    auto gone = std::make_shared<RecordingLocaleObserver>();
    provider->addObserver(gone);
    std::weak_ptr<AppLocale::IObserver> weak = gone;
    gone.reset();
    provider->addObserver(weak); // expired: nothing happens
    provider->removeObserver(weak);
    provider->setAppLocale("fr");
    EXPECT_EQ(provider->getAppLocale(), "fr");
}

TEST_F(AppLocaleTest, AFailingObserverStopsTheNotificationButNotTheChange)
{
    const auto provider = makeProvider("en");
    auto failing = std::make_shared<RecordingLocaleObserver>();
    auto later = std::make_shared<RecordingLocaleObserver>();
    provider->addObserver(failing);
    provider->addObserver(later);
    failing->throwOnCall = true;
    provider->setAppLocale("ru");
    EXPECT_EQ(provider->getAppLocale(), "ru");
    EXPECT_EQ(later->locales, std::vector<std::string>{"en"});

    // An observer that fails on its first call is not added.
    auto rejected = std::make_shared<RecordingLocaleObserver>();
    rejected->throwOnCall = true;
    EXPECT_THROW(provider->addObserver(rejected), std::runtime_error);
    rejected->throwOnCall = false;
    failing->throwOnCall = false;
    provider->setAppLocale("fr");
    EXPECT_EQ(rejected->locales, std::vector<std::string>{"ru"});
}

TEST_F(AppLocaleTest, NullDependenciesAreRefused)
{
    EXPECT_THROW(AppLocale::createProvider(nullptr, m_settings), Utilities::CheckException);
    try {
        AppLocale::createProvider(m_settings, nullptr);
        FAIL();
    } catch (const Utilities::CheckException& error) {
        EXPECT_NE(std::string(error.what()).find("]: Not nullable pointer is null"), std::string::npos);
    }
}

TEST_F(AppLocaleTest, TheDesktopSystemLanguageLeadsToATableLocale)
{
    const auto provider = AppLocale::createProvider(m_settings, m_settings);
    const std::string locale = provider->getAppLocale();
    EXPECT_TRUE(AppSettings::languageByLocale(locale).has_value()) << locale;
}

} // namespace
