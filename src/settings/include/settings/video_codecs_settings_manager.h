#pragma once

#include <QStringList>

#include <optional>
#include <string>

#include "foundation/single_ptr.h"

namespace Settings {
class LocalSettings;
} // namespace Settings

namespace SDK {

// The codec choices with which the calls SDK sets up its video codecs.
struct VideoCodecs {
    QStringList supportedCodecs;
    std::optional<std::string> codecsProviderConfig; // the video encoders configuration
    bool useNativeOrHardwareCodecs = false;
};

} // namespace SDK

namespace app::common::app_models::video_codecs {

// The "videoCodecsSettings" group as the SDK's codec value, plus the encoders configuration the
// messenger pushes, which is kept in memory only. Main-thread object.
class VideoCodecsSettingsManager {
public:
    explicit VideoCodecsSettingsManager(std_utils::WeakPtr<Settings::LocalSettings> localSettings);

    SDK::VideoCodecs loadVideoCodecsSettings();
    // Changes the group in memory; the caller saves the local settings.
    void saveVideoCodecsSettings(const SDK::VideoCodecs& codecs);
    void setCodecsProviderConfig(std::optional<std::string> config);

private:
    std_utils::WeakPtr<Settings::LocalSettings> m_localSettings;
    std::optional<std::string> m_codecsProviderConfig;
};

} // namespace app::common::app_models::video_codecs
