#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/single_ptr.h"

#include "sdk/types/sdk_config.h"

namespace Settings {
class LocalSettings;
} // namespace Settings

namespace DesktopAppModels {
class PathManager;
} // namespace DesktopAppModels

namespace Controllers {

// The levels handed to the calls core, WebRTC, the codecs and the image library, read from
// "debug" of the default settings file.
struct LibraryLogLevels {
    int sdk = 1;
    int webrtc = 1;
    int codecs = 6;
    int circles = 2;

    friend bool operator==(const LibraryLogLevels&, const LibraryLogLevels&) = default;
};

LibraryLogLevels readLibraryLogLevels();

SDK::SDKConfig::NetworkConfig buildNetworkConfig(Settings::LocalSettings& localSettings);

// The calls SDK's configuration as the service starts it: build-time values, platform facts, the
// folders of the path manager and the "network", "debug" and "audioSettings" groups.
std_utils::SinglePtr<SDK::SDKConfig> buildSdkConfig(Settings::LocalSettings& localSettings,
                                                    const DesktopAppModels::PathManager& paths);

namespace Detail {
// For tests only: forgets the process-wide copies of the device id, application version, cache
// folder, client locale and device kind, so that the next build makes them anew as the first one
// in a process does. No configuration built earlier may still be in use: its views would dangle.
void forgetKeptTextsForTests();
} // namespace Detail

} // namespace Controllers
