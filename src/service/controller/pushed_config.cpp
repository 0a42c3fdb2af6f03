// The calls configuration the messenger pushes: the whole text goes to the messenger integration,
// and the call-engine options read out of it go to the calls SDK, the codec settings, the audio
// device manager, the call manager and the local settings.
#include <QMetaEnum>

#include <boost/scope_exit.hpp>

#include <source_location>
#include <string>

#include "calls/call_model.h"
#include "controller/app_controller.h"
#include "controller/controller_check.h"
#include "platform/logger.h"
#include "settings/audio_device_settings.h"
#include "settings/local_settings.h"
#include "settings/video_codecs_settings_manager.h"
#include "utils/server_call_config.h"

namespace Controllers {

void AppController::apiConfig(SDK::ApiUserId /*ownerId*/, QString config)
{
    if (Logger::needWriteSeverity(Logger::Severity::Info)) {
        const auto where = std::source_location::current();
        const QByteArray text = config.toUtf8();
        Logger::writeMessage(Logger::Severity::Info, "AppController::apiConfig",
                             "received config: " + std::string(text.constData(), text.size()), where.file_name(),
                             static_cast<int>(where.line()), where.function_name());
    }

    if (m_orvane) {
        m_orvane->onPushConfig(config);
    } else {
        qWarning() << "AppController::apiConfig(): no messenger integration to hand the configuration to";
    }

    const Zired::ConfigParser parser(config);

    bool callConfigChanged = false;
    if (const auto yuvToBgrOnGpu = parser.isYuvToBgrOnGpuEnabled(); yuvToBgrOnGpu && *yuvToBgrOnGpu != m_callConfig.gpuYuvToBgr) {
        m_callConfig.gpuYuvToBgr = *yuvToBgrOnGpu;
        callConfigChanged = true;
    }

    // The call manager learns of a changed call configuration however the rest ends.
    BOOST_SCOPE_EXIT_ALL(this, &callConfigChanged)
    {
        if (callConfigChanged && m_callManager) {
            m_callManager->onCallConfig(m_callConfig);
        }
    };

    if (!m_callsSDK) {
        CONTROLLER_CHECK_MSG(m_callsSDK, "m_callsSDK", "CallsSDK must be alive");
        return;
    }
    if (const auto value = parser.isIceRenominationEnabled()) {
        m_callsSDK->enableIceRenomination(*value);
    }
    if (const auto value = parser.isSimulcastEnabled()) {
        m_callsSDK->enableSimulcast(*value);
    }

    if (!m_videoCodecsSettingsManager) {
        CONTROLLER_CHECK_MSG(m_videoCodecsSettingsManager, "m_videoCodecsSettingsManager",
                             "VideoCodecsSettingsManager must be alive");
        return;
    }
    if (auto encoders = parser.getVideoEncodersConfig()) {
        // An explicitly empty configuration clears the stored one.
        m_videoCodecsSettingsManager->setCodecsProviderConfig(encoders->empty() ? std::nullopt : std::move(encoders));
    }
    if (const auto value = parser.isVpnForbiddenForMedia()) {
        m_callsSDK->setNetworkTransportPreference(*value ? TransportPreference::NEVER_USE_VPN : TransportPreference::DEFAULT);
    }
    if (const auto value = parser.isTransparentAudioEnabled()) {
        m_callsSDK->enableTransparentAudio(*value);
    }
    if (const auto value = parser.isAllowedP2PRelay()) {
        m_callsSDK->allowP2PRelay(*value);
    }
    if (const auto value = parser.isAudioUnitMacEnabled()) {
        setAudioUnitMacEnabled(*value);
    }
    if (const auto& value = parser.getAudioUnitMacConfig()) {
        m_callsSDK->setAudioUnitMacConfig(value);
    }
    if (const auto value = parser.isGroupCallWaitForAdminEnabled()) {
        m_callsSDK->setWaitForAdminEnabled(*value);
    }
    if (const auto value = parser.isSystemAgcEnabled()) {
        m_callsSDK->setSystemAgcEnabled(*value);
    }
    if (const auto value = parser.isAecEnabled()) {
        m_callsSDK->setAecEnabled(*value);
    }
    if (const auto value = parser.isInboundNisqaEnabled()) {
        m_callsSDK->setInboundNisqaEnabled(*value);
    }
    if (const auto value = parser.isDnsOptEnabled()) {
        m_callsSDK->setDnsOptEnabled(*value);
    }
    if (const auto value = parser.getNoiseCancellationLevelConf()) {
        setNoiseCancellationLevelConfig(*value);
    }
    if (const auto value = parser.isCallsHoldEnabled()) {
        m_callsSDK->setHoldFeatureEnabled(*value);
    }
    setSSLVerifyConfig(parser.getSSLVerifyConfig());

    // This is the Linux client: the macOS and Windows switches do not apply.
    auto newSharing = parser.getDesktopCallNewShareLin();
    if (!newSharing) {
        newSharing = parser.getDesktopCallNewShare();
    }
    if (newSharing) {
        const SDK::CallId callId = m_callsSDK->activeCallId();
        if (m_callManager && !callId.isEmpty()) {
            if (const auto model = m_callManager->getCallModel(callId)) {
                model->setNewSharingPipelineEnabled(*newSharing);
            }
        }
        m_callsSDK->setNewSharingPipelineEnabled(*newSharing);
    }
}

void AppController::setSSLVerifyConfig(const std::optional<calls::SSLVerifyConfig>& config)
{
    if (!config) {
        return;
    }
    Settings::LocalSettings* localSettings = m_localSettingsWeak.get();
    if (!localSettings) {
        CONTROLLER_CHECK_MSG(localSettings, "localSettings", "No localSettings to update SSLVerifyConfig");
        return;
    }
    auto& network = localSettings->getGroupRef<Settings::NetworkSettings>();
    network.sslVerifyEnabled = config->certVerifyConfig.enabled;
    network.sslVerifyRevocation = config->certVerifyConfig.verifyRevocation;
    network.sslVerifyCallsApi = config->apiVerifyConfig.callsApi;
    network.sslVerifySignaling = config->apiVerifyConfig.signaling;
    network.sslVerifyVuradad = config->apiVerifyConfig.vuradad;
    localSettings->save();
}

void AppController::setNoiseCancellationLevelConfig(admgr::NoiseCancellationLevelConf level)
{
    Settings::LocalSettings* localSettings = m_localSettingsWeak.get();
    if (!localSettings) {
        CONTROLLER_CHECK_MSG(localSettings, "localSettings", "No localSettings to update noise cancellation level");
        return;
    }
    auto& audio = localSettings->getGroupRef<Settings::AudioConfSettings>();
    const char* name = QMetaEnum::fromType<admgr::NoiseCancellationLevelConf>().valueToKey(static_cast<int>(level));
    if (!name) {
        qWarning() << "AppController::setNoiseCancellationLevelConfig(): no such level" << static_cast<int>(level);
        return;
    }
    audio.noiseCancellation.value = QString::fromLatin1(name);
    localSettings->save();
}

void AppController::setAudioUnitMacEnabled(bool enabled)
{
    if (!m_callsSDK) {
        CONTROLLER_CHECK_MSG(m_callsSDK, "m_callsSDK", "CallsSDK must be alive");
        return;
    }
    m_callsSDK->setAudioUnitMacEnabled(enabled);
    if (!m_audioDeviceManager) {
        CONTROLLER_CHECK_MSG(m_audioDeviceManager, "m_audioDeviceManager", "AudioDeviceManager must be alive");
        return;
    }
    m_audioDeviceManager->setAudioUnitMacEnabled(enabled);
}

} // namespace Controllers
