#include <gtest/gtest.h>

#include "settings/app_languages.h"
#include "settings/config.h"

namespace {

using namespace AppSettings;

class AppLanguagesTest : public ::testing::Test {
protected:
    void TearDown() override { Config::setUnreleasedLanguagesEnabled(false); }
};

TEST_F(AppLanguagesTest, TableHoldsTheTenLanguagesInOrder)
{
    const auto languages = supportedLanguages();
    ASSERT_EQ(languages.size(), 10u);
    EXPECT_EQ(languages[0].locale, "ru");
    EXPECT_EQ(languages[8].locale, "pt_BR");
    EXPECT_EQ(languages[8].qtLocale, "pt_BR");
    EXPECT_EQ(languages[8].translatedName.first, "Portuguese (Brazilian)");
    EXPECT_EQ(languages[8].translatedName.second, "translatable");
    EXPECT_EQ(languages[8].untranslatedName.second, "no translatable");
    ASSERT_EQ(languages[8].systemLocales.size(), 1u);
    EXPECT_EQ(languages[8].systemLocales[0], "pt");
}

TEST_F(AppLanguagesTest, LocaleLookupIsExact)
{
    ASSERT_TRUE(languageByLocale("pt_BR"));
    EXPECT_EQ(languageByLocale("pt_BR")->languageDefault, LanguageDefaults::PortugueseBrazilian);
    EXPECT_FALSE(languageByLocale("pt"));
    EXPECT_FALSE(languageByLocale("RU"));
    EXPECT_FALSE(languageByLocale(""));
    EXPECT_EQ(languageByLocale("es")->qtLocale, "es_ES");
}

TEST_F(AppLanguagesTest, SystemLookupSkipsUnavailableLanguages)
{
    EXPECT_EQ(languageBySystemLocale("pt")->locale, "pt_BR");
    EXPECT_FALSE(languageBySystemLocale("de"));
    EXPECT_FALSE(languageBySystemLocale(""));
    EXPECT_FALSE(languageBySystemLocale("pt_BR"));
    Config::setUnreleasedLanguagesEnabled(true);
    ASSERT_TRUE(languageBySystemLocale("de"));
    EXPECT_EQ(languageBySystemLocale("de")->locale, "de");
}

TEST_F(AppLanguagesTest, DefaultLookupIgnoresAvailability)
{
    EXPECT_EQ(languageByDefault(LanguageDefaults::German)->locale, "de");
    EXPECT_FALSE(isLanguageAvailable(*languageByDefault(LanguageDefaults::German)));
    EXPECT_TRUE(isLanguageAvailable(*languageByDefault(LanguageDefaults::Uzbek)));
    EXPECT_FALSE(languageByDefault(static_cast<LanguageDefaults>(0)));
    EXPECT_FALSE(languageByDefault(static_cast<LanguageDefaults>(11)));
    Config::setUnreleasedLanguagesEnabled(true);
    EXPECT_TRUE(isLanguageAvailable(*languageByDefault(LanguageDefaults::German)));
}

} // namespace
