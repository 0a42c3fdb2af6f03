#pragma once

#include "calls/codecs/ffmpeg/ffmpeg_utils.h"

#include <limits>

namespace calls::codecs::ffmpeg {

inline constexpr BackendPriority kUnlistedPriority = std::numeric_limits<BackendPriority>::min();

// Which hardware encoders the codec manager may use per codec, and how strongly each is preferred.
// Names outside the supported hardware set, and repeated names, are logged and dropped.
class CodecManagerConfig {
public:
    CodecManagerConfig(BackendPriorityMap&& priorities, std::int32_t preferHwFrames, std::string&& options);

    friend bool operator==(const CodecManagerConfig& a, const CodecManagerConfig& b);

    BackendPriority getPriority(const CodecBackend& backend) const;
    BackendPriority getPriority(AVCodecID id, const char* name) const;
    bool hasBackend(AVCodecID id, const char* name) const;
    // Whether the back end's use of a hardware frames context is the preferred one (1 with, 0 without).
    bool matchesHwFramesPreference(const CodecBackend& backend) const;

    const BackendPriorityMap& priorities() const { return m_priorities; }
    void setPriorities(BackendPriorityMap&& priorities);
    std::int32_t preferHwFrames() const { return m_preferHwFrames; }
    const std::string& options() const { return m_options; }

private:
    void excludeUnsupportedBackends();
    const BackendPriorityEntry* find(AVCodecID id, const char* name) const;

    BackendPriorityMap m_priorities;
    std::int32_t m_preferHwFrames = 0;
    std::string m_options;
};

} // namespace calls::codecs::ffmpeg
