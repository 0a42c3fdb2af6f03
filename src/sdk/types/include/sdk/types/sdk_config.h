#pragma once

#include <QMetaEnum>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/types/config/audio_options.h"
#include "core/types/config/ssl_verify_config.h"
#include "foundation/optional_bool.h"

namespace SDK {

// TLS verification switches of the calls SDK's connections.
using SslVerifyConfig = calls::SSLVerifyConfig;

// The calls SDK's start-up configuration. The text views point into storage that lives for the
// whole process.
struct SDKConfig {
    struct NetworkConfig {
        std::string_view apiHostName;
        std::string_view appKey;
        std::string_view deviceId;
        std::int32_t reservedNumber = 0;
        std::optional<std::int32_t> reservedOptional;
        std::optional<std::uint16_t> reservedPort;
        SslVerifyConfig sslVerify;
        std::shared_ptr<void> reservedHandle;
    };

    struct Constants {
        std::string clientAppId;
        std::string projectHostname;
    };

    struct DebugSettings {
        std_utils::OptionalBool enableAudioShare;
        std_utils::OptionalBool enableWebRtcSettingsUpdate;
        std::optional<QString> processingSide;
        QString pathToCustomDereverbConfig;
        std::optional<std::int64_t> callTimerAddition;
        std_utils::OptionalBool enableExtendedCaptureFormats;
        std_utils::OptionalBool newSharingPipelineEnabled;
        std_utils::OptionalBool reservedFlag;
    };

    struct AudioConfSettings {
        QVariant dereverberationMode;
        QMetaEnum dereverberationModeEnum;
        std::optional<double> audioPipelineRealtimeFactorThreshold;
        std::optional<int> audioPipelineSlowCPUEventsThreshold;
        std::optional<int> audioPipelineAttenLim;
        std::optional<int> webrtcAudioDelay;
        std_utils::OptionalBool webrtcAudioModuleAgc1Enabled;
        std_utils::OptionalBool webrtcAudioModuleUseAec3Config;
        std::optional<QString> webrtcAudioModuleAec3ConfigPath;
        std_utils::OptionalBool aecEnabled;
        std_utils::OptionalBool systemAgcEnabled;
        std::int32_t audioDeviceWinDefaultKind = 0;
        bool audioUnitMacEnabled = false;
        std::optional<calls::AudioUnitMacConfig> audioUnitMacConfig;
        bool inboundNisqaEnabled = false;
    };

    std::string_view appName;
    std::string_view appVersion;
    std::string_view cacheFolder;
    std::string_view osName;
    std::string_view osVersion;
    std::string_view osPrettyName;
    std::string_view cpuArchitecture;
    std::string_view clientLocale;
    std::string_view statisticsPlatformName;
    std::array<std::uint8_t, 4> fixedValues{1, 3, 1, 1};
    NetworkConfig network;
    std::string_view deviceKind;
    std::string_view platform = "DESKTOP";
    bool dnsOptEnabled = false;
    std::int32_t screenCaptureSetting = 0;
    std::int64_t hdmiCaptureSetting = 0;
    std::array<std::uint8_t, 3> cameraSettings{};
    Constants constants;
    std::int32_t fixedNumber1 = 0;
    std::int32_t fixedNumber2 = 1;
    std::array<bool, 6> fixedSwitches{true, false, false, false, false, true};
    bool p2pRelayAllowed = false;
    bool transparentAudioEnabled = false;
    bool simulcastEnabled = false;
    bool waitForAdminEnabled = false;
    bool holdEnabled = false;
    bool reservedSwitch = false;
    DebugSettings debug;
    AudioConfSettings audio;
    std::string productCode;
    std::int32_t transportPreference = 0;
    std::optional<bool> iceRenominationEnabled;
    bool reservedByteFlag = false;
    QString logsFolder;
    QString settingsFile;
    QString authSettingsFile;
    QString settingsFolder;
    QString cacheFolderPath;
    std::int32_t displayServerKind = 0; // 1 on a Wayland session
    std::int64_t hdmiNoFramesTimeoutSec = 1;
    bool accountKeychainFlag = false;
    bool reservedTrueFlag = true;
};

} // namespace SDK
