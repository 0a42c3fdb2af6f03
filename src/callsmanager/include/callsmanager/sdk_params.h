#pragma once

// Parameters that the calls service reports in its status: device lists, connection, display mode
// and speaker volume.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/export.h"

namespace OvTypes::Calls {

struct MediaDeviceInfo {
    std::string id;
    std::string name;
    bool isDefault = false;
    bool isCommunication = false;

    friend bool operator==(const MediaDeviceInfo&, const MediaDeviceInfo&) = default;
};

struct SpeakerVolumeInfo {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
    std::uint32_t current = 0;
    bool mute = false;

    friend bool operator==(const SpeakerVolumeInfo&, const SpeakerVolumeInfo&) = default;
};

enum class DisplayMode : std::int32_t {
    Individual = 0,
    Replicated = 1,
};

} // namespace OvTypes::Calls

namespace Calls {

enum class SdkParamId : std::uint64_t {
    MicrophonesSet = 0,
    CamerasSet = 1,
    SpeakersSet = 2,
    // true while the status stream of the service is followed.
    ServiceConnected = 3,
    MicrophonesSetV2 = 4,
    CamerasSetV2 = 5,
    SpeakersSetV2 = 6,
    DisplaysSetV2 = 7,
    DisplayMode = 8,
    SpeakerVolume = 9,
};

using SdkParamValue = std::variant<std::string, std::vector<std::string>, bool, std::vector<OvTypes::Calls::MediaDeviceInfo>,
                                   OvTypes::Calls::SpeakerVolumeInfo, OvTypes::Calls::DisplayMode>;

// Called on the calls thread for every value received, also when it did not change.
class RUDIV_EXPORT ISdkParamsObserver {
public:
    virtual ~ISdkParamsObserver() = default;
    virtual void onSdkParamChanged(SdkParamId id, SdkParamValue value) = 0;
};

} // namespace Calls
