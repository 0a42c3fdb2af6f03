#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QQmlEngine>
#include <QSignalSpy>

#include <thread>

#include "fake_settings_storage.h"
#include "foundation/check_exception.h"
#include "platform/logger_records.h"
#include "settings/app_locale.h"
#include "settings/app_languages.h"
#include "settings/translator.h"

namespace {

using Utils::Translator;

class TranslatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "settings_tests";
        static char* argv[] = {name, nullptr};
        s_app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
    }

    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static QString russianName() { return QCoreApplication::translate("translatable", "Russian"); }

    static QCoreApplication* s_app;
    QQmlEngine m_engine;
};

QCoreApplication* TranslatorTest::s_app = nullptr;

TEST_F(TranslatorTest, SelectingALanguageLoadsItsCatalogueAndLocale)
{
    Translator translator(&m_engine);
    QSignalSpy spy(&translator, &Translator::languageChanged);

    translator.selectLanguage(u"ru");
    EXPECT_EQ(russianName(), QStringLiteral("Русский"));
    EXPECT_EQ(QLocale().name(), u"ru_RU");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"ru");

    translator.selectLanguage(u"ru");
    EXPECT_EQ(spy.count(), 1);

    translator.selectLanguage(u"pt_BR");
    EXPECT_EQ(russianName(), QStringLiteral("Russo"));
    EXPECT_EQ(QLocale().name(), u"pt_BR");
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(TranslatorTest, EveryTableLanguageHasACatalogue)
{
    Translator translator(&m_engine);
    Logger::ScopedRecordCapture logs;
    for (const auto& language : AppSettings::supportedLanguages()) {
        translator.selectLanguage(QString::fromUtf8(language.locale.data(), static_cast<qsizetype>(language.locale.size())));
        EXPECT_EQ(QLocale().name().toStdString(), language.qtLocale);
    }
    EXPECT_TRUE(logs.withCategory("Translator").empty());
}

TEST_F(TranslatorTest, AMissingCatalogueFallsBackToEnglish)
{
    Translator translator(&m_engine);
    translator.selectLanguage(u"ru");
    QSignalSpy spy(&translator, &Translator::languageChanged);
    Logger::ScopedRecordCapture logs;

    translator.selectLanguage(u"xx");

    EXPECT_EQ(russianName(), u"Russian");
    EXPECT_EQ(QLocale().name(), u"en_US");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"xx");
    const auto records = logs.withCategory("Translator");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Failed to load translation file, falling back to English");
    EXPECT_EQ(records[0].severity, Logger::Severity::Error);
}

TEST_F(TranslatorTest, AnEmptyFirstSelectionDoesNothing)
{
    Translator translator(&m_engine);
    QSignalSpy spy(&translator, &Translator::languageChanged);
    translator.selectLanguage(u"");
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(TranslatorTest, NullDependenciesAreRefused)
{
    try {
        Translator translator(nullptr);
        FAIL();
    } catch (const Utilities::CheckException& error) {
        EXPECT_STREQ(error.what(), "QQmlEngine for translator is null");
    }
    EXPECT_THROW(Utils::TranslatorPresenter(nullptr), Utilities::CheckException);
}

class TranslatorPresenterTest : public TranslatorTest {
protected:
    std::shared_ptr<FakeSettingsStorage> m_storage = std::make_shared<FakeSettingsStorage>();
    std::shared_ptr<AppSettings::SettingsProvider> m_settings = AppSettings::SettingsProvider::create(m_storage);
    std::shared_ptr<AppLocale::Provider> m_locale = [this] {
        auto provider = std::make_shared<AppLocale::Provider>(m_settings, m_settings, [] { return std::string("fr"); });
        provider->init();
        return provider;
    }();
};

TEST_F(TranslatorPresenterTest, TheCurrentLanguageIsSelectedBeforeCreationReturns)
{
    Translator translator(&m_engine);
    const auto presenter = Utils::createTranslatorPresenter(&translator, m_locale);
    EXPECT_EQ(QLocale().name(), u"fr_FR");
    EXPECT_EQ(russianName(), u"Russe");

    QSignalSpy spy(&translator, &Translator::languageChanged);
    m_locale->setAppLocale("es");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), u"es");
}

TEST_F(TranslatorPresenterTest, AChangeFromAnotherThreadIsAppliedOnTheUiThread)
{
    Translator translator(&m_engine);
    const auto presenter = Utils::createTranslatorPresenter(&translator, m_locale);
    QSignalSpy spy(&translator, &Translator::languageChanged);

    std::thread([this] { m_locale->setAppLocale("uz"); }).join();
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(spy.at(0).at(0).toString(), u"uz");
    EXPECT_EQ(QLocale().name(), u"uz_UZ");
}

TEST_F(TranslatorPresenterTest, ADestroyedTranslatorIsSkipped)
{
    auto translator = std::make_unique<Translator>(&m_engine);
    const auto presenter = Utils::createTranslatorPresenter(translator.get(), m_locale);
    std::thread([this] { m_locale->setAppLocale("ru"); }).join();
    translator.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_locale->getAppLocale(), "ru");
    EXPECT_THROW(Utils::createTranslatorPresenter(nullptr, m_locale), Utilities::CheckException);
}

} // namespace
