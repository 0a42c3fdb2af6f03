#pragma once

#include "settings/camera_types.h"

// The stored camera choice as the application controller uses it: the camera settings manager of
// the settings module over the calls SDK's camera lookups.
namespace Controllers {

class ICameraSettingsManager {
public:
    virtual ~ICameraSettingsManager() = default;
    virtual SDK::VideoSettings loadCameraSettings() = 0;
    // In memory: the caller saves the local settings.
    virtual void saveCameraSettings(const SDK::VideoSettings& settings) const = 0;
};

} // namespace Controllers
