#include "settings/video_codecs_settings_manager.h"

#include "foundation/assert.h"
#include "settings/local_settings.h"

namespace app::common::app_models::video_codecs {

VideoCodecsSettingsManager::VideoCodecsSettingsManager(std_utils::WeakPtr<Settings::LocalSettings> localSettings)
    : m_localSettings(std::move(localSettings))
{
    CALLS_QT_ASSERT_MSG(m_localSettings.isValid(), "Local settings must be alive");
}

SDK::VideoCodecs VideoCodecsSettingsManager::loadVideoCodecsSettings()
{
    SDK::VideoCodecs codecs;
    codecs.useNativeOrHardwareCodecs = true;
    if (!m_localSettings.isValid()) {
        CALLS_QT_ASSERT_MSG(m_localSettings.isValid(), "Local settings must be alive");
        return codecs;
    }
    const auto& group = m_localSettings.get()->getGroupRef<Settings::VideoCodecsConfSettings>();
    codecs.useNativeOrHardwareCodecs = group.useNativeOrHardwareCodecs.valueOr(true);
    codecs.supportedCodecs = group.supportedCodecs.value_or(QStringList());
    codecs.supportedCodecs.removeAll(QString());
    codecs.codecsProviderConfig = m_codecsProviderConfig;
    return codecs;
}

void VideoCodecsSettingsManager::saveVideoCodecsSettings(const SDK::VideoCodecs& codecs)
{
    if (!m_localSettings.isValid()) {
        CALLS_QT_ASSERT_MSG(m_localSettings.isValid(), "Local settings must be alive");
        return;
    }
    auto& group = m_localSettings.get()->getGroupRef<Settings::VideoCodecsConfSettings>();
    group.useNativeOrHardwareCodecs = codecs.useNativeOrHardwareCodecs;
    if (codecs.supportedCodecs.isEmpty()) {
        group.supportedCodecs.reset();
    } else {
        group.supportedCodecs = codecs.supportedCodecs;
    }
    m_codecsProviderConfig = codecs.codecsProviderConfig;
}

void VideoCodecsSettingsManager::setCodecsProviderConfig(std::optional<std::string> config)
{
    m_codecsProviderConfig = std::move(config);
}

} // namespace app::common::app_models::video_codecs
