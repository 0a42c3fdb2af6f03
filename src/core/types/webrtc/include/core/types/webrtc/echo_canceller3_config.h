#pragma once

// WebRTC's echo canceller 3 configuration from its JSON form: the members under a top-level "aec3"
// object, as WebRTC writes them (filter and masking groups also as WebRTC's arrays). Nothing is logged
// or thrown here; callers log.

#include "core/types/config/aec3_config.h"

#include <api/audio/echo_canceller3_config.h>

#include <string>
#include <string_view>

namespace calls {

// Sets what the tree holds over WebRTC's defaults, then keeps every value within the ranges WebRTC
// accepts.
void applyAec3Config(const AEC3Config& tree, webrtc::EchoCanceller3Config& config);

// False, with the default configuration in `config`, when the text is no JSON object or has no "aec3".
bool parseEchoCanceller3Config(std::string_view text, webrtc::EchoCanceller3Config& config);

// False, with the default configuration in `config`, when the file cannot be read or does not parse.
bool loadEchoCanceller3ConfigFile(const std::string& path, webrtc::EchoCanceller3Config& config);

} // namespace calls
