#pragma once

#include "core/types/config/aec3_config.h"
#include "core/types/config/rnn_aec_config.h"
#include "core/types/json/json_fwd.h"

#include <array>
#include <string>
#include <string_view>
#include <variant>

namespace calls {

// An echo canceller entry whose name the reader did not recognise.
struct WebRTCAecConfigUnknown {
    std::string name;

    bool operator==(const WebRTCAecConfigUnknown&) const = default;
};

// One echo canceller configuration, written as {"name": ..., "config": {...}}.
struct WebRTCAecConfig : std::variant<RNNAecConfig, AEC3Config, WebRTCAecConfigUnknown> {
    using Base = std::variant<RNNAecConfig, AEC3Config, WebRTCAecConfigUnknown>;
    using Unknown = WebRTCAecConfigUnknown;
    using Base::Base;

    static constexpr const char* NAME_TAG = "name";
    static constexpr const char* VALUE_TAG = "config";
    static constexpr std::array<std::string_view, 3> NAMES{"RNNAEC", "AEC3", ""};

    // A new element (as made when a list is read) is an unknown entry with an empty name.
    WebRTCAecConfig()
        : Base(std::in_place_index<2>)
    {
    }

    const Base& asVariant() const { return *this; }

    friend bool operator==(const WebRTCAecConfig& a, const WebRTCAecConfig& b) { return a.asVariant() == b.asVariant(); }
};

} // namespace calls

CALLS_JSON_EXTERN(calls::WebRTCAecConfig)
