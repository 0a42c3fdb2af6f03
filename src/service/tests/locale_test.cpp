#include <QCoreApplication>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings_folder.h"
#include "utils/locale.h"

namespace {

class LocaleTest : public ::testing::Test {
protected:
    static QString stored() { return QSettings().value(QStringLiteral("app/language")).toString(); }

private:
    SettingsFolder m_settings;
};

TEST_F(LocaleTest, DefaultLanguageIsTheSystemOneWhenSupported)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ru_RU", "ru"}, {"en_GB", "en"}, {"de_DE", "en"}, {"C", "en"}, {"ru", "ru"}, {"", "en"},
    };
    for (const auto& [system, expected] : cases) {
        EXPECT_EQ(Utils::defaultLocaleFor(QString::fromLatin1(system)), QString::fromLatin1(expected)) << system;
    }
    EXPECT_TRUE(Utils::getLocalesVector() == (QStringList{QStringLiteral("ru"), QStringLiteral("en")}));
    EXPECT_EQ(Utils::getAvailableLocales().size(), 2);
}

TEST_F(LocaleTest, SavingKeepsOnlySupportedLanguages)
{
    Utils::saveClientLocale(QStringLiteral("ru"));
    EXPECT_EQ(stored(), QStringLiteral("ru"));
    Utils::saveClientLocale(QStringLiteral("fr"));
    EXPECT_EQ(stored(), Utils::getDefaultLocale());
}

TEST_F(LocaleTest, ClientLanguageFallsBackAndIsFixedByItsFirstRead)
{
    QSettings().setValue(QStringLiteral("app/language"), QStringLiteral("de"));
    EXPECT_EQ(Utils::getClientLocale(), Utils::getDefaultLocale());
    QSettings().setValue(QStringLiteral("app/language"), QStringLiteral("ru"));
    EXPECT_EQ(Utils::getClientLocale(), Utils::getDefaultLocale()) << "the first read is kept";
}

TEST(DeviceId, EmptyIdKeepsThePreviousOne)
{
    Utils::setDeviceId(QStringLiteral("device-1"));
    Utils::setDeviceId(QString());
    EXPECT_EQ(Utils::deviceId(), QStringLiteral("device-1"));
}

TEST(PathText, IsTheUtf8OfThePath) { EXPECT_EQ(Utils::getPath(QStringLiteral("/tmp/журнал/ß")), std::string("/tmp/журнал/ß")); }

TEST(PlatformFacts, AreStableViewsOfTheRunningSystem)
{
    EXPECT_EQ(platform::getPlatformOsName(), "linux");
    EXPECT_EQ(platform::getCpuArchitecture(), QSysInfo::currentCpuArchitecture().toStdString());
    EXPECT_EQ(platform::getPlatformOsPrettyName().data(), platform::getPlatformOsPrettyName().data());
}

} // namespace
