#pragma once

#include <api/field_trials_view.h>

#include <map>
#include <string>

namespace calls::codecs {

// Field trials served from a fixed table instead of WebRTC's process-wide string. Filled by its
// creator before WebRTC sees it, then only read.
class WebRTCFieldTrialsMap : public webrtc::FieldTrialsView {
public:
    std::string Lookup(absl::string_view key) const override;
    void dump() const;

    std::map<std::string, std::string, std::less<>> m_trials;
};

} // namespace calls::codecs
