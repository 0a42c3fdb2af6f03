#include "calls/codecs/ffmpeg/codec_manager_config.h"

#include <foundation/assert.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>

namespace calls::codecs::ffmpeg {
namespace {

const std::set<std::string>& supportedBackendNames()
{
    static const std::set<std::string> names{"h264_amf", "h264_nvenc", "h264_qsv", "h264_vaapi", "vp9_qsv", "vp9_vaapi"};
    return names;
}

bool byName(const BackendPriorityEntry& a, const BackendPriorityEntry& b) { return a.name < b.name; }

} // namespace

CodecManagerConfig::CodecManagerConfig(BackendPriorityMap&& priorities, std::int32_t preferHwFrames, std::string&& options)
    : m_priorities(std::move(priorities))
    , m_preferHwFrames(preferHwFrames)
    , m_options(std::move(options))
{
    excludeUnsupportedBackends();
}

void CodecManagerConfig::setPriorities(BackendPriorityMap&& priorities)
{
    m_priorities = std::move(priorities);
    excludeUnsupportedBackends();
}

void CodecManagerConfig::excludeUnsupportedBackends()
{
    const auto& supported = supportedBackendNames();
    for (auto& [codec, entries] : m_priorities) {
        std::stable_sort(entries.begin(), entries.end(), byName);
        std::vector<BackendPriorityEntry> kept;
        for (auto& entry : entries) {
            const bool repeated = !kept.empty() && kept.back().name == entry.name;
            if (repeated || !supported.contains(entry.name)) {
                spdlog::error("Excluded unsupported {} codec backend: {} (should check config)", toCodecName(codec), entry.name);
                continue;
            }
            kept.push_back(std::move(entry));
        }
        entries = std::move(kept);
    }
}

bool operator==(const CodecManagerConfig& a, const CodecManagerConfig& b)
{
    return a.m_preferHwFrames == b.m_preferHwFrames && a.m_options == b.m_options && a.m_priorities == b.m_priorities;
}

const BackendPriorityEntry* CodecManagerConfig::find(AVCodecID id, const char* name) const
{
    const auto found = m_priorities.find(toCodec(id));
    if (found == m_priorities.end() || !name) {
        return nullptr;
    }
    const auto& entries = found->second;
    const BackendPriorityEntry probe{name, 0};
    const auto at = std::lower_bound(entries.begin(), entries.end(), probe, byName);
    return at != entries.end() && at->name == probe.name ? &*at : nullptr;
}

BackendPriority CodecManagerConfig::getPriority(const CodecBackend& backend) const
{
    if (!backend.codec) {
        CALLS_ASSERT_MSG(backend.codec, "CodecManagerConfig expects non-null AVCodec");
        return kUnlistedPriority;
    }
    if (!backend.codec->name) {
        CALLS_ASSERT_MSG(backend.codec->name, "CodecManagerConfig expects non-null AVCodec name");
        return kUnlistedPriority;
    }
    return getPriority(backend.codec->id, backend.codec->name);
}

BackendPriority CodecManagerConfig::getPriority(AVCodecID id, const char* name) const
{
    const auto* entry = find(id, name);
    return entry ? entry->priority : kUnlistedPriority;
}

bool CodecManagerConfig::hasBackend(AVCodecID id, const char* name) const { return find(id, name) != nullptr; }

bool CodecManagerConfig::matchesHwFramesPreference(const CodecBackend& backend) const
{
    if (backend.type != CodecType::ENCODER) {
        return false;
    }
    const int withFrames = backend.hwConfig && (backend.hwConfig->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX) ? 1 : 0;
    return m_preferHwFrames == withFrames;
}

} // namespace calls::codecs::ffmpeg
