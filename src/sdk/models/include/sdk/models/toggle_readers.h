#pragma once

#include <optional>

#include "sdk/account/toggle_value.h"
#include "settings/audio_device_settings.h"

// Typed settings read from the text value of server toggles. A disabled toggle is never an error:
// it gives the default or nothing.
namespace qcalls {

// "auto", "strong", "weak" or "off", exactly; anything else gives the default.
admgr::NoiseCancellationLevelConf noiseCancellationLevelFromToggle(const account::ToggleValue& toggle,
                                                                   admgr::NoiseCancellationLevelConf defaultLevel);
// A base-10 number that fits 32 bits.
std::optional<int> intFromToggle(const account::ToggleValue& toggle);
// For an enabled toggle: an empty text, or a per-platform document whose value here is "enabled".
bool isFastScreenShareEnabled(const account::ToggleValue& toggle);

} // namespace qcalls
