#include "calls/codecs/field_trials_map.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <string_view>

namespace calls::codecs {

std::string WebRTCFieldTrialsMap::Lookup(absl::string_view key) const
{
    const auto found = m_trials.find(std::string_view(key.data(), key.size()));
    return found == m_trials.end() ? std::string{} : found->second;
}

void WebRTCFieldTrialsMap::dump() const
{
    fmt::memory_buffer text;
    fmt::format_to(std::back_inserter(text), "WebRTC-field-trials begin{{\n");
    for (const auto& [key, value] : m_trials) {
        fmt::format_to(std::back_inserter(text), "field_trial {}={}\n", key, value);
    }
    fmt::format_to(std::back_inserter(text), "}} WebRTC-field-trials end\n");
    spdlog::info("{}", std::string_view(text.data(), text.size()));
}

} // namespace calls::codecs
