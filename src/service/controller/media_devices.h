#pragma once

#include <vector>

#include "controller/audio_device_port.h"
#include "ipc/sdk_types.h"

// Audio device records as the messenger receives them.
namespace Utils {

// The microphone is the messenger's microphone; every other type is its speaker.
SDK::MediaDeviceType convert(const Controllers::AudioDeviceType& type);
// Drops ejected and empty records and puts the system's "default" device first.
std::vector<SDK::MediaDeviceInfo> convert(std::vector<Controllers::AudioDeviceInfo> devices);

} // namespace Utils
