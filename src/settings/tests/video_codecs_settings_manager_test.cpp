#include <gtest/gtest.h>

#include "local_settings_fixture.h"
#include "qt_message_capture.h"
#include "settings/local_settings.h"
#include "settings/video_codecs_settings_manager.h"

namespace {

using app::common::app_models::video_codecs::VideoCodecsSettingsManager;

class VideoCodecsSettingsManagerTest : public LocalSettingsFixture {
protected:
    Settings::VideoCodecsConfSettings& group() { return m_store->getGroupRef<Settings::VideoCodecsConfSettings>(); }
    std_utils::SinglePtr<Settings::LocalSettings> m_store = std_utils::makeSingle<Settings::LocalSettings>();
};

TEST_F(VideoCodecsSettingsManagerTest, NothingStoredOrPushedGivesTheStartValue)
{
    VideoCodecsSettingsManager codecs(m_store);
    const SDK::VideoCodecs value = codecs.loadVideoCodecsSettings();
    EXPECT_TRUE(value.supportedCodecs.isEmpty());
    EXPECT_EQ(value.codecsProviderConfig, std::nullopt);
    EXPECT_TRUE(value.useNativeOrHardwareCodecs);
}

TEST_F(VideoCodecsSettingsManagerTest, StoredValuesLoseTheirEmptyEntries)
{
    group().supportedCodecs = QStringList{"", "VP8", "", "H264", ""};
    group().useNativeOrHardwareCodecs = false;
    const SDK::VideoCodecs value = VideoCodecsSettingsManager(m_store).loadVideoCodecsSettings();
    EXPECT_EQ(value.supportedCodecs, (QStringList{"VP8", "H264"}));
    EXPECT_FALSE(value.useNativeOrHardwareCodecs);
}

TEST_F(VideoCodecsSettingsManagerTest, APushedConfigurationJoinsEveryLoadUntilAnEmptyPush)
{
    VideoCodecsSettingsManager codecs(m_store);
    codecs.setCodecsProviderConfig(std::string(R"({"encoders":["vaapi"]})"));
    EXPECT_EQ(codecs.loadVideoCodecsSettings().codecsProviderConfig, std::optional<std::string>(R"({"encoders":["vaapi"]})"));
    group().supportedCodecs = QStringList{"AV1"};
    EXPECT_EQ(codecs.loadVideoCodecsSettings().codecsProviderConfig, std::optional<std::string>(R"({"encoders":["vaapi"]})"));
    codecs.setCodecsProviderConfig(std::nullopt);
    EXPECT_EQ(codecs.loadVideoCodecsSettings().codecsProviderConfig, std::nullopt);
    EXPECT_EQ(group().supportedCodecs, std::optional<QStringList>(QStringList{"AV1"}));
}

TEST_F(VideoCodecsSettingsManagerTest, SavingChangesTheGroupAndTheHeldConfiguration)
{
    VideoCodecsSettingsManager codecs(m_store);
    codecs.setCodecsProviderConfig(std::string("cfg"));
    codecs.saveVideoCodecsSettings(SDK::VideoCodecs{QStringList{"VP9"}, std::nullopt, false});
    EXPECT_EQ(group().supportedCodecs, std::optional<QStringList>(QStringList{"VP9"}));
    EXPECT_EQ(group().useNativeOrHardwareCodecs, std_utils::OptionalBool(false));
    EXPECT_EQ(codecs.loadVideoCodecsSettings().codecsProviderConfig, std::nullopt);

    codecs.saveVideoCodecsSettings(SDK::VideoCodecs{QStringList{}, std::string("next"), true});
    EXPECT_EQ(group().supportedCodecs, std::nullopt);
    EXPECT_EQ(codecs.loadVideoCodecsSettings().codecsProviderConfig, std::optional<std::string>("next"));
}

TEST_F(VideoCodecsSettingsManagerTest, WithoutLocalSettingsTheStartValueIsLoadedAndReported)
{
    VideoCodecsSettingsManager codecs(m_store);
    codecs.setCodecsProviderConfig(std::string("cfg"));
    m_store.reset();
    QtMessageCapture messages;
    const SDK::VideoCodecs value = codecs.loadVideoCodecsSettings();
    codecs.saveVideoCodecsSettings(value);
    EXPECT_EQ(value.codecsProviderConfig, std::nullopt);
    EXPECT_TRUE(value.useNativeOrHardwareCodecs);
    ASSERT_EQ(messages.criticals().size(), 2);
    EXPECT_TRUE(messages.criticals().at(0).contains(QStringLiteral("Local settings must be alive")));

    VideoCodecsSettingsManager late{std_utils::WeakPtr<Settings::LocalSettings>()};
    EXPECT_EQ(messages.criticals().size(), 3);
}

} // namespace
