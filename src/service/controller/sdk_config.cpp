#include "controller/sdk_config.h"

#include <QByteArray>
#include <QSettings>

#include "app/build_config.h"
#include "foundation/platform_utils.h"
#include "settings/audio_device_settings.h"
#include "settings/local_settings.h"
#include "settings/path_manager.h"
#include "utils/locale.h"

namespace Controllers {

namespace {

// A process-wide UTF-8 copy made the first time, so that the configuration may keep a view of it.
struct KeptText {
    std::string text;
    bool made = false;
};

// The copies made by the first build in the process.
struct KeptTexts {
    KeptText deviceId;
    KeptText appVersion;
    KeptText cacheFolder;
    KeptText clientLocale;
    KeptText deviceKind;
};

KeptTexts& keptTexts()
{
    static KeptTexts texts;
    return texts;
}

std::string_view keep(const QString& text, KeptText& kept)
{
    if (!kept.made) {
        kept.text = text.toStdString();
        kept.made = true;
    }
    return kept.text;
}

int enumValue(const QMetaEnum& metaEnum, const QVariant& stored)
{
    bool ok = false;
    const int value = metaEnum.keyToValue(stored.toString().toUtf8().constData(), &ok);
    return ok ? value : 0;
}

int readLevel(QSettings& settings, const char* key, int fallback)
{
    return settings.value(QString::fromLatin1(key), fallback).toInt();
}

} // namespace

LibraryLogLevels readLibraryLogLevels()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("debug"));
    LibraryLogLevels levels;
    levels.sdk = readLevel(settings, "sdkLogLevel", levels.sdk);
    levels.webrtc = readLevel(settings, "webrtcLogLevel", levels.webrtc);
    levels.codecs = readLevel(settings, "codecsLogLevel", levels.codecs);
    levels.circles = readLevel(settings, "circlesLogLevel", levels.circles);
    settings.endGroup();
    return levels;
}

SDK::SDKConfig::NetworkConfig buildNetworkConfig(Settings::LocalSettings& localSettings)
{
    static const std::string appKey = Config::DozovaApi::appKey().toString().toStdString();
    static const std::string apiHostName = Config::DozovaApi::apiHostName().toStdString();

    const auto& network = localSettings.getGroupRef<Settings::NetworkSettings>();
    SDK::SDKConfig::NetworkConfig config;
    config.apiHostName = apiHostName;
    config.appKey = appKey;
    config.deviceId = keep(Utils::deviceId(), keptTexts().deviceId);
    config.sslVerify.certVerifyConfig.enabled = network.sslVerifyEnabled.valueOr(false);
    config.sslVerify.certVerifyConfig.verifyRevocation = network.sslVerifyRevocation.valueOr(false);
    config.sslVerify.apiVerifyConfig.callsApi = network.sslVerifyCallsApi.valueOr(false);
    config.sslVerify.apiVerifyConfig.signaling = network.sslVerifySignaling.valueOr(false);
    config.sslVerify.apiVerifyConfig.vuradad = network.sslVerifyVuradad.valueOr(false);
    return config;
}

std_utils::SinglePtr<SDK::SDKConfig> buildSdkConfig(Settings::LocalSettings& localSettings,
                                                    const DesktopAppModels::PathManager& paths)
{
    const auto& network = localSettings.getGroupRef<Settings::NetworkSettings>();
    const auto& debugGroup = localSettings.getGroupRef<Settings::DebugSettings>();
    const auto& audioGroup = localSettings.getGroupRef<Settings::AudioConfSettings>();

    SDK::SDKConfig::AudioConfSettings audio;
    audio.dereverberationMode = audioGroup.dereverbMode.value;
    audio.dereverberationModeEnum = QMetaEnum::fromType<admgr::DereverberationModeConf>();
    audio.audioPipelineRealtimeFactorThreshold = audioGroup.audioPipelineRealtimeFactorThreshold;
    audio.audioPipelineSlowCPUEventsThreshold = audioGroup.audioPipelineSlowCPUEventsThreshold;
    audio.audioPipelineAttenLim = audioGroup.audioPipelineAttenLim;
    audio.webrtcAudioDelay = audioGroup.webrtcAudioDelay;
    audio.webrtcAudioModuleAgc1Enabled = audioGroup.webrtcAudioModuleAgc1Enabled;
    audio.webrtcAudioModuleUseAec3Config = audioGroup.webrtcAudioModuleUseAec3Config;
    audio.webrtcAudioModuleAec3ConfigPath = audioGroup.webrtcAudioModuleAec3ConfigPath;
    audio.aecEnabled = audioGroup.aecEnabled;
    audio.systemAgcEnabled = audioGroup.enableSystemAgc;
    audio.audioDeviceWinDefaultKind =
        enumValue(QMetaEnum::fromType<admgr::AudioDeviceWinDefaultKind>(), audioGroup.audioDeviceWinDefaultKind.value);
    audio.audioUnitMacEnabled = audioGroup.audioUnitMacEnabled.valueOr(false);

    SDK::SDKConfig::DebugSettings debug;
    debug.enableAudioShare = debugGroup.enableAudioShare;
    debug.enableWebRtcSettingsUpdate = debugGroup.enableWebRtcSettingsUpdate;
    debug.processingSide = debugGroup.processingSide;
    debug.pathToCustomDereverbConfig = debugGroup.pathToCustomDereverbConfig;
    debug.enableExtendedCaptureFormats = debugGroup.enableExtendedCaptureFormats;
    debug.newSharingPipelineEnabled = debugGroup.useNewSharingPipeline;

    KeptTexts& kept = keptTexts();
    auto config = std_utils::makeSingle<SDK::SDKConfig>();
    config->appName = Config::Ui::appName();
    config->appVersion = keep(Config::appVersion().toString(), kept.appVersion);
    config->cacheFolder = keep(paths.getCacheFolderPath(), kept.cacheFolder);
    config->osName = platform::getPlatformOsName();
    config->osVersion = platform::getPlatformOsVersion();
    config->osPrettyName = platform::getPlatformOsPrettyName();
    config->cpuArchitecture = platform::getCpuArchitecture();
    config->clientLocale = keep(Utils::getClientLocale(), kept.clientLocale);
    config->statisticsPlatformName = Config::Ui::statisticsApiPlatformName();
    config->network = buildNetworkConfig(localSettings);
    config->deviceKind = keep(Config::device(), kept.deviceKind);
    config->constants.clientAppId = Config::Ui::appId();
    config->constants.projectHostname = Config::projectHostname().toString().toStdString();
    config->transparentAudioEnabled = audioGroup.enableTransparentAudio.valueOr(false);
    config->debug = std::move(debug);
    config->audio = std::move(audio);
    config->productCode = "orvane";
    config->transportPreference = network.transportPreference.value_or(0);
    config->logsFolder = paths.getLogsFolder();
    config->settingsFile = paths.getSettingsFile();
    config->authSettingsFile = paths.getAuthSettingsFile();
    config->settingsFolder = paths.getSettingsFolder();
    config->cacheFolderPath = paths.getCacheFolderPath();
    if (platform::utils::isWaylandSession()) {
        config->displayServerKind = 1;
    }
    return config;
}

namespace Detail {

void forgetKeptTextsForTests() { keptTexts() = KeptTexts{}; }

} // namespace Detail

} // namespace Controllers
