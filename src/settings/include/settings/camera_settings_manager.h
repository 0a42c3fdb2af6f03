#pragma once

#include <QString>

#include <functional>

#include "foundation/single_ptr.h"
#include "settings/camera_types.h"

namespace Settings {
class LocalSettings;
} // namespace Settings

namespace app::common::app_models::camera {

// Restores the remembered camera and capture format from the "videoSettings" group, resolved
// against the cameras listed now, and copies a chosen one back into the group (in memory: the
// caller saves the local settings). Main-thread object.
class CameraSettingsManager {
public:
    // Whether formats must also match by pixel format; the debug switch of the settings file.
    using ExtendedFormatsSwitch = std::function<bool()>;

    CameraSettingsManager(std_utils::WeakPtr<SDK::ICameraLookup> sdk, std_utils::WeakPtr<Settings::LocalSettings> localSettings,
                          ExtendedFormatsSwitch extendedFormats = {});

    SDK::VideoSettings loadCameraSettings();
    void saveCameraSettings(const SDK::VideoSettings& settings) const;
    // Picks the camera (by id, then name, then the default) and a format it offers.
    void actualize(SDK::VideoSettings& settings, const QString& cameraUid, const QString& cameraDevice) const;

private:
    std_utils::WeakPtr<SDK::ICameraLookup> m_sdk;
    std_utils::WeakPtr<Settings::LocalSettings> m_localSettings;
    ExtendedFormatsSwitch m_extendedFormats;
};

} // namespace app::common::app_models::camera
