#pragma once

#include "foundation/platform_utils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace calls {

// How a loopback capture treats the selected process.
enum class ProcessSelector : std::int32_t { None = 0, ProcessIncluded = 1, ProcessExcluded = 2 };

// "none", "process-included" or "process-excluded"; an unknown value is reported and gives "".
std::string_view toString(ProcessSelector selector);

// The system audio around a process, captured for audio sharing.
struct LoopbackAudioCaptureTarget {
    ProcessSelector selector = ProcessSelector::None;
    platform::utils::ProcessId processId;

    bool isSelectorNone() const { return selector == ProcessSelector::None; }

    friend bool operator==(const LoopbackAudioCaptureTarget&, const LoopbackAudioCaptureTarget&) = default;
};

// "<selector>(pid:<native id>)"; a target without a native id reports it and shows "null".
std::string toString(const LoopbackAudioCaptureTarget& target);

// A recording device (microphone) captured for audio sharing; an empty id names no device.
struct RecordingDeviceAudioCaptureTarget {
    std::string deviceId;

    bool empty() const { return deviceId.empty(); }

    friend bool operator==(const RecordingDeviceAudioCaptureTarget&, const RecordingDeviceAudioCaptureTarget&) = default;
};

} // namespace calls
