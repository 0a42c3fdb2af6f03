#pragma once

// The field trials the calls core hands WebRTC. WebRTC asks for trials by name and ignores the ones
// it does not know, so the map logs each name WebRTC actually read, once.

#include "calls/codecs/field_trials_map.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace calls::transport {

class AppliedFieldTrials final : public codecs::WebRTCFieldTrialsMap {
public:
    explicit AppliedFieldTrials(std::map<std::string, std::string, std::less<>> trials);

    // The value of the exact name, "" when absent; the first read of a present name is logged.
    std::string Lookup(absl::string_view key) const override;
    // Names that WebRTC looked up and found, in name order.
    std::set<std::string> appliedNames() const;

private:
    mutable std::mutex m_appliedMutex;
    mutable std::set<std::string, std::less<>> m_applied;
};

// A new map with the built-in defaults.
std::unique_ptr<codecs::WebRTCFieldTrialsMap> makeDefaultFieldTrials();

} // namespace calls::transport
